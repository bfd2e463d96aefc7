#include "tests/fuzz/started_library.h"

#include <cstdlib>

#include "comm/discovery/dns/host_settings.h"
#include "vtx/connect.h"
#include "vtx/library.h"

namespace vtx::test {

StartedLibrary::StartedLibrary(TestConfig::Settings settings) {
  // No SLP, a hosts file without servers, and a name server that is this host.
  setenv("VTX_USESLP", "0", 1);
  config.emplace(std::move(settings));
  config->writeConfigFile("hosts.vtx", "");
  DNSDefaultAddress = InitIAddress(hex("7f 00 00 01"));
  if (DDSInit(module()) != 0) __builtin_trap();
}

OVP_ModHandle_t* StartedLibrary::module() {
  OVP_ModHandle_t* own = nullptr;
  OVP_ModGetHandle(nullptr, &own);
  return own;
}

ContextHandle StartedLibrary::connectedContext(const WrqServer& server) const {
  ContextHandle context = VTX_NO_HANDLE;
  const Bytes address = server.address(TRANSPORT_TCP);
  if (DDCCreateContext(module(), &context) != 0 ||
      DDCConnectToAddress(context, 0, TRANSPORT_TCP, size32(address), address.data()) != 0) {
    __builtin_trap();
  }
  return context;
}

}  // namespace vtx::test
