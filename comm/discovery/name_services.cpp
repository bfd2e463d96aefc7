#include "comm/discovery/name_services.h"

#include "comm/discovery/default_addresses.h"
#include "comm/discovery/dns/directory_servers.h"
#include "comm/discovery/rnr.h"
#include "comm/transport/address_buffer.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr std::string_view kDnsOnlySuffix = ".dns.";

bool isDnsOnly(std::string_view name) {
  return name.size() >= kDnsOnlySuffix.size() &&
         sameIgnoringCase(name.substr(name.size() - kDnsOnlySuffix.size()), kDnsOnlySuffix);
}

// A caller's buffer: NCNAMESERVICE records from the front, their names from the back.
struct NameBuffer {
  ByteSpan room;
  uint32_t count = 0;
  uint32_t bytesNeeded = 0;

  void add(const NCNAMESERVICE& service) {
    const ByteView name = byteView(service.name, std::strlen(service.name) + 1);
    const uint32_t size = sizeof service + size32(name);
    bytesNeeded += size;
    if (size > room.size()) return;

    uint8_t* copy = room.last(name.size()).data();
    copyBytes(copy, name);
    store(room.data(), NCNAMESERVICE{service.type, reinterpret_cast<const char*>(copy)});
    room = room.subspan(sizeof service, room.size() - size);
    ++count;
  }
};

int32_t packName(const NCNAMESERVICE* service, void* buffer) {
  static_cast<NameBuffer*>(buffer)->add(*service);
  return 0;
}

int32_t packAddress(const NCADDRESS* address, void* buffer) {
  static_cast<AddressBuffer*>(buffer)->add(addressOf(*address), kNoCost);
  return 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCGetNameServiceAddrsToCB(uint32_t type, const char* name, AddressCallback callback,
                                  void* user) {
  if (callback == nullptr || type >= NAME_SERVICE_ALL) return DSMakeError(ERR_INVALID_PARAMETER);
  VTX_TRY(defaultAddressToCB(type, callback, user));

  std::string_view dnsName = textOrEmpty(name);
  const bool dnsOnly = isDnsOnly(dnsName);
  if (dnsOnly) dnsName.remove_suffix(kDnsOnlySuffix.size() - 1);
  if (type != NAME_SERVICE_DIRECTORY)
    return dnsOnly ? 0 : NSGetBinderyAddrsToCB(0, name, callback, user);

  VTX_TRY(dnsDirectoryServersToCB(dnsName, !dnsOnly, callback, user));
  return dnsOnly ? 0 : NSGetDSAgentAddrsToCB(0, name, callback, user);
}

int32_t NCGetAvailableNameServicesToCB(uint32_t type, const char* pattern,
                                       NameServiceCallback callback, void* user) {
  if (callback == nullptr || type >= NAME_SERVICE_ALL) return DSMakeError(ERR_INVALID_PARAMETER);
  return type == NAME_SERVICE_DIRECTORY ? NSGetDSAgentsToCB(0, pattern, callback, user)
                                        : NSGetBinderiesToCB(0, pattern, callback, user);
}

int32_t NCGetNameServiceAddresses(uint32_t type, const char* name, uint32_t bufferSize,
                                  uint32_t* bytesNeeded, uint32_t* count, void* buffer) {
  AddressBuffer addresses{byteSpan(buffer, buffer == nullptr ? 0 : bufferSize)};
  const int32_t result = NCGetNameServiceAddrsToCB(type, name, packAddress, &addresses);
  setIfWanted(bytesNeeded, addresses.bytesNeeded());
  setIfWanted(count, addresses.count());
  return result;
}

int32_t NCGetAvailableNameServices(uint32_t type, const char* pattern, uint32_t bufferSize,
                                   uint32_t* bytesNeeded, uint32_t* count, void* buffer) {
  NameBuffer names{byteSpan(buffer, buffer == nullptr ? 0 : bufferSize)};
  const int32_t result = NCGetAvailableNameServicesToCB(type, pattern, packName, &names);
  setIfWanted(bytesNeeded, names.bytesNeeded);
  setIfWanted(count, names.count);
  return result;
}
