// Looking up addresses and names through a name-server path, whose failing servers get flagged.
// Names end with '.'. `*count` goes on counting past the room, and is 0 after an error.
#pragma once

#include <string_view>

#include "comm/discovery/dns/address.h"
#include "dsutil/memory/vector.h"

// A host that does not exist has no addresses; that is no error.
VTX_API int32_t DNSGetAddressesOfHost(IAddress* path, const char* host, uint32_t room,
                                      uint32_t* count, IAddress* addresses);

// The addresses of the targets of "_service._protocol.domain". Targets whose addresses do not come
// with the reply are looked up while there is room. A reply code is an error, such as
// ERR_NO_SUCH_ENTRY.
VTX_API int32_t DNSGetAddressesOfService(IAddress* path, const char* service, const char* protocol,
                                         const char* domain, uint32_t room, uint32_t* count,
                                         IAddress* addresses);

// The directory servers of the nearest domain of a name that has any: the targets of its service
// "krtl", or else its host "vtx". A top-level domain is never asked. `*level`, if wanted, is the
// number of labels in the domain that answered, or else 2.
VTX_API int32_t DNSGetVTXAddresses(IAddress* path, const char* name, uint32_t room, uint32_t* count,
                                   IAddress* addresses, uint32_t* level);

// Adds the names of an address to `*names`, as terminated TRANSPORT_NAME addresses. Any type but
// DNS_TYPE_A means IPv6. After an error the referral has been freed and is null.
VTX_API int32_t DNSGetHostName(IAddress* path, uint16_t type, const uint8_t* address,
                               uint32_t* count, Referral** names);

namespace vtx {

// The first three calls, and the name servers of a domain, for a caller that takes all addresses
// that come, so that nothing has to be asked again with more room. Each adds to addresses(), and
// adds nothing when it fails.
class AddressLookup {
 public:
  // No further target of a service is looked up once there are `enough` addresses.
  AddressLookup(IAddress* path, size_t enough) : path_(path), enough_(enough) {}

  int32_t host(const char* name);
  int32_t service(std::string_view service, std::string_view protocol, std::string_view domain);
  int32_t directoryServers(const char* name, uint32_t* level = nullptr);
  // The addresses of the name servers of the domain and of those below it that the reply names,
  // without rank or port. Those that do not come with the reply are looked up like the targets of
  // a service. A reply code is an error.
  int32_t nameServers(const char* domain);

  std::span<const IAddress> addresses() const { return addresses_; }
  bool found() const { return !addresses_.empty(); }

 private:
  // Of the service records of a name, or of the name-server records of a domain.
  int32_t addTargets(const char* name, uint16_t type);
  int32_t findTargets(const char* name, uint16_t type);
  int32_t serversOfDomain(std::string_view domain);
  std::span<IAddress> addedSince(size_t count) { return std::span{addresses_}.subspan(count); }

  IAddress* path_;
  size_t enough_;
  Vector<IAddress> addresses_;
};

}  // namespace vtx
