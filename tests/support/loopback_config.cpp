#include "tests/support/loopback_config.h"

#include "comm/discovery/dns/address.h"
#include "comm/discovery/dns/host_settings.h"
#include "tests/support/bytes.h"

namespace vtx::test {

LoopbackConfig::LoopbackConfig(Settings settings) : TestConfig(std::move(settings)) {
  writeConfigFile("hosts.vtx", "");
  DNSDefaultAddress = InitIAddress(hex("7f 00 00 01"));
}

OVP_ModHandle_t* ownModule() {
  OVP_ModHandle_t* own = nullptr;
  OVP_ModGetHandle(nullptr, &own);
  return own;
}

}  // namespace vtx::test
