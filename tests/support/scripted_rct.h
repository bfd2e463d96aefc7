// RCT modules that do what a test tells them. vtx_add_scripted_rct gives them to a test program.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/ovp/modules.h"
#include "vtx/errors.h"
#include "vtx/rct_module.h"

namespace vtx::test {

// As it starts out, and while there is none, the modules decline to authenticate.
struct RctScript {
  using Names = std::set<std::string>;
  using Settings = std::map<std::string, std::string>;

  struct Period {
    uint32_t start = 0;
    uint32_t end = 0;
  };

  // What a query gives for a fact that is left empty.
  static constexpr int32_t kUnknown = ERR_NO_SUCH_VALUE;

  std::function<int32_t(ContextHandle)> authenticate = decline;
  std::function<int32_t(ContextHandle)> setPublicCredentials = decline;
  std::function<int32_t(const Names&, const Settings&)> configure = [](auto&&...) { return 0; };
  std::function<int32_t(ContextHandle, Names&)> peerMechanisms = [](auto&&...) { return 0; };
  std::function<bool(ContextHandle)> hasConnection = [](ContextHandle) { return true; };
  std::function<int32_t(const OVP_AddrBuf_t*, bool*)> isEnabled = [](auto...) { return kUnknown; };

  bool hasTlsInfo = true;
  std::optional<bool> isCA = false;
  std::optional<OVP_AddrBuf_t> caAddress;
  std::optional<Period> crl = Period{};
  std::optional<Period> caCertificate = Period{};
  std::optional<Period> serverCA = Period{};
  std::optional<Period> serverCertificate = Period{};
  std::optional<Period> serverMaterial = Period{};

  // Acquired and not yet released.
  std::atomic<int> heldConnections = 0;

  static int32_t decline(ContextHandle) { return ERR_INVALID_REQUEST; }
};

// The script that both modules follow within its scope, whether the library has started or not.
class ScriptedRct : public RctScript {
 public:
  ScriptedRct() { install(this); }
  ~ScriptedRct() { install(nullptr); }

 private:
  // The modules stay loaded, as the library would keep them.
  static void install(RctScript* script) {
    for (const char* name : {"rctcli", "rctssl_cli"}) {
      OVP_ModHandle_t* module = nullptr;
      RctScript** pointer = nullptr;
      if (OVP_ModLoad(name, &module) != 0 ||
          OVP_ModResolveSym(module, "rct_script", &pointer) != 0) {
        throw std::logic_error("this program lacks vtx_add_scripted_rct");
      }
      *pointer = script;
    }
  }
};

}  // namespace vtx::test
