// The companion of the RCT client that ships with the library. No connection is authenticated with
// the protocol, so it knows the certificates of none.
#include "vtx/rct_module.h"

namespace {

class DecliningFactory final : public oxk::ITlsInfoFactory {
 public:
  oxk::ITlsInfo* getTlsInfo(oxk::Connection* /*connection*/) override { return nullptr; }
};

constinit DecliningFactory factory;

}  // namespace

constinit oxk::ITlsInfoFactory* ssl_client_api_factory = &factory;
