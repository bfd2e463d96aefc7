#include "comm/discovery/default_addresses.h"

#include <array>

#include "comm/transport/address_buffer.h"
#include "dsutil/output.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr size_t kMostAddressBytes = 128;

struct DefaultAddress {
  TransportType transport;
  uint32_t length;  // 0 while it is unset
  std::array<uint8_t, kMostAddressBytes> bytes;
};

// Guards the addresses. It is held across the callback of defaultAddressToCB, and so over whatever
// locks that takes.
constinit CriticalSection defaultsLock;
constinit std::array<DefaultAddress, NAME_SERVICE_ALL> defaults{};

}  // namespace

int32_t defaultAddressToCB(uint32_t type, AddressCallback callback, void* user) {
  const Lock lock{defaultsLock};
  DefaultAddress& entry = defaults[type];
  if (entry.length == 0) return 0;

  const NCADDRESS record{
      .type = entry.transport, .tag = kNoCost, .length = entry.length, .data = entry.bytes.data()};
  const int32_t result = callback(&record, user);
  trace(TAG_RSLV, "Default %+C%5C%s%-Caddress configured.",
        type == NAME_SERVICE_DIRECTORY ? "VTX" : "Bindery");
  return result;
}

}  // namespace vtx

using namespace vtx;

int32_t NCAdvertisingInit(OVP_ModHandle_t* /*module*/) {
  return defaultsLock.create("DS_ncAdvertSem");
}

void NCAdvertisingExit() { defaultsLock.destroy(); }

int32_t NCSetDefaultNameServiceAddress(uint32_t type, TransportType transport, uint32_t length,
                                       const void* address) {
  if (type >= defaults.size()) return DSMakeError(ERR_INVALID_NAME_SERVICE);
  DefaultAddress entry{transport, length};
  if (length > entry.bytes.size() || (length > 0 && address == nullptr))
    return DSMakeError(ERR_INVALID_PARAMETER);
  copyBytes(entry.bytes.data(), byteView(address, length));

  const Lock lock{defaultsLock};
  defaults[type] = entry;
  return 0;
}

int32_t NCGetDefaultNameServiceAddress(uint32_t type, TransportType* transport, uint32_t bufferSize,
                                       uint32_t* length, void* buffer) {
  if (type >= defaults.size()) return DSMakeError(ERR_INVALID_NAME_SERVICE);
  const Lock lock{defaultsLock};
  const DefaultAddress& entry = defaults[type];
  if (entry.length == 0) return DSMakeError(ERR_NO_REFERRALS);
  if (entry.length > bufferSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  setIfWanted(transport, entry.transport);
  setIfWanted(length, entry.length);
  copyBytes(buffer, byteView(entry.bytes.data(), entry.length));
  return 0;
}
