#include "crypto/portable/function_table.h"

#include "dsutil/error.h"
#include "dsutil/sync/lock.h"
#include "platform/ovp/modules.h"

namespace vtx {
namespace {

constinit OXKClientFunctionTable table{};

// Lets one thread at a time load the table. Only the system layer's locks are taken under it.
constinit Mutex loadMutex;

// A module on its way into the table. Unless it is kept, what was taken is given back.
class PendingModule {
 public:
  PendingModule() = default;
  PendingModule(const PendingModule&) = delete;
  PendingModule& operator=(const PendingModule&) = delete;
  ~PendingModule() {
    if (module_ == nullptr) return;
    for (; symbols_ > 0; --symbols_) OVP_ModUnResolveSym(module_);
    if (loadedHere_) OVP_ModUnload(module_);
  }

  int32_t open(const char* name) {
    if (OVP_ModGetHandle(name, &module_) == 0) return 0;
    VTX_TRY(OVP_ModLoad(name, &module_));
    loadedHere_ = true;
    return 0;
  }

  template <class T>
  int32_t resolve(const char* name, T*& symbol) {
    VTX_TRY(OVP_ModResolveSym(module_, name, &symbol));
    ++symbols_;
    return 0;
  }

  OVP_ModHandle_t* keep() { return std::exchange(module_, nullptr); }

 private:
  OVP_ModHandle_t* module_ = nullptr;
  uint32_t symbols_ = 0;
  bool loadedHere_ = false;
};

int32_t resolveGss(PendingModule& library, OXKClientFunctionTable::Gss& calls) {
  VTX_TRY(library.resolve("gss_delete_sec_context", calls.deleteSecContext));
  VTX_TRY(library.resolve("gss_wrap_iov", calls.wrapIov));
  VTX_TRY(library.resolve("gss_wrap_iov_length", calls.wrapIovLength));
  VTX_TRY(library.resolve("gss_unwrap_iov", calls.unwrapIov));
  return library.resolve("gss_inquire_context", calls.inquireContext);
}

}  // namespace

oxk::IAuthClient* loadedAuthClient() { return table.loaded ? table.authClient : nullptr; }

oxk::ITlsInfoFactory* loadedTlsInfoFactory() {
  return table.loaded ? table.tlsInfoFactory : nullptr;
}

const OXKClientFunctionTable::Gss* loadedGss() { return table.loaded ? &table.gss : nullptr; }

}  // namespace vtx

using namespace vtx;

OXKClientFunctionTable* OXKClientFunctionTable::getInstance() { return &table; }

int32_t OXKClientFunctionTable::init(OVP_ModHandle_t* /*module*/) {
  const Lock lock{loadMutex};
  if (loaded) return 0;

  PendingModule tls;
  oxk::ITlsInfoFactory** factory = nullptr;
  VTX_TRY(tls.open("rctssl_cli"));
  VTX_TRY(tls.resolve("ssl_client_api_factory", factory));

  PendingModule auth;
  oxk::IAuthClient** client = nullptr;
  VTX_TRY(auth.open("rctcli"));
  VTX_TRY(auth.resolve("oxk_client_api_ptr", client));

  PendingModule gssLibrary;
  Gss calls{};
  VTX_TRY(gssLibrary.open("libgssapi.so"));
  VTX_TRY(resolveGss(gssLibrary, calls));

  tlsModule = tls.keep();
  authModule = auth.keep();
  gssModule = gssLibrary.keep();
  authClient = *client;
  tlsInfoFactory = *factory;
  gss = calls;
  loaded = true;
  return 0;
}

void OXKClientFunctionTable::exit() {}
