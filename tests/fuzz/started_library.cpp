/*
 * Builds the configuration from the settings before DDSInit runs, and then hands out contexts
 * connected over TCP to a test server. A failure in either step traps, so no input runs against a
 * half-started setup.
 */
#include "tests/fuzz/started_library.h"

#include "dsutil/bytes.h"
#include "vtx/connect.h"
#include "vtx/library.h"

namespace vtx::test {

StartedLibrary::StartedLibrary(LoopbackConfig::Settings settings) : config(std::move(settings)) {
  if (DDSInit(module()) != 0) __builtin_trap();
}

OVP_ModHandle_t* StartedLibrary::module() { return ownModule(); }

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
