// The RCT client that ships with the library. It does not speak the protocol and says so, which
// leaves authentication to the directory's own exchange.
#include "vtx/errors.h"
#include "vtx/rct_module.h"

namespace {

class DecliningClient final : public oxk::IAuthClient {
 public:
  int32_t configureMechanisms(const std::set<std::string>& mechanisms,
                              const std::map<std::string, std::string>& /*settings*/) override {
    return mechanisms.empty() ? 0 : ERR_INVALID_REQUEST;
  }
  int32_t setPublicCredentials(ContextHandle /*context*/) override { return ERR_INVALID_REQUEST; }
  oxk::Connection* acquireConnection(ContextHandle /*context*/) override { return nullptr; }
  void releaseConnection(oxk::Connection* /*connection*/) override {}
  int32_t authenticateConnection(ContextHandle /*context*/) override { return ERR_INVALID_REQUEST; }
  int32_t getPeerMechanisms(ContextHandle /*context*/,
                            std::set<std::string>& /*mechanisms*/) override {
    return 0;
  }
};

constinit DecliningClient client;

}  // namespace

constinit oxk::IAuthClient* oxk_client_api_ptr = &client;
