// The entry points of the RCT modules and of GSS-API, which are all found at run time.
#pragma once

#include <atomic>

#include <gssapi/gssapi_ext.h>

#include "vtx/module.h"
#include "vtx/rct_module.h"

// The entries are written once, before `loaded` is set, and may be read without a lock after it.
struct VTX_CLASS OXKClientFunctionTable {
  struct Gss {
    decltype(&gss_delete_sec_context) deleteSecContext;
    decltype(&gss_wrap_iov) wrapIov;
    decltype(&gss_wrap_iov_length) wrapIovLength;
    decltype(&gss_unwrap_iov) unwrapIov;
    decltype(&gss_inquire_context) inquireContext;
  };

  static OXKClientFunctionTable* getInstance();

  // Loads everything, or gives the system layer's error and leaves the process as it was.
  int32_t init(OVP_ModHandle_t* module);
  // What is loaded stays until the process ends.
  void exit();

  std::atomic<bool> loaded;
  OVP_ModHandle_t* tlsModule;
  OVP_ModHandle_t* authModule;
  OVP_ModHandle_t* gssModule;
  oxk::IAuthClient* authClient;
  oxk::ITlsInfoFactory* tlsInfoFactory;
  Gss gss;
};

namespace vtx {

// Each is null while it is not loaded.
oxk::IAuthClient* loadedAuthClient();
oxk::ITlsInfoFactory* loadedTlsInfoFactory();
const OXKClientFunctionTable::Gss* loadedGss();

}  // namespace vtx
