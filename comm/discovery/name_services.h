// Finding name services, which are directory trees and bindery servers, and their addresses.
#pragma once

#include "vtx/address.h"

enum : uint32_t {
  NAME_SERVICE_DIRECTORY = 0,
  NAME_SERVICE_BINDERY = 1,
  NAME_SERVICE_OTHER_BINDERY = 2,  // differs only in having a default address of its own
  NAME_SERVICE_ALL = 3,            // for NSGetRNRToCB alone
};

struct NCNAMESERVICE {
  uint32_t type;  // 0 in a listing
  const char* name;
};
VTX_PIN_SIZE(NCNAMESERVICE, 8);

// The records last for the call. A result other than 0 stops the source that is being read, and
// ERR_CALLBACK_CANCELLED stops them all.
using AddressCallback = int32_t (*)(const NCADDRESS* address, void* user);
using NameServiceCallback = int32_t (*)(const NCNAMESERVICE* service, void* user);

// The addresses of one name service: its type's default address, then those from DNS, then those
// from the hosts file and SLP. A name that ends in ".dns." loses the "dns." and skips the last two.
// A failure of DNS is no error. ERR_INVALID_PARAMETER for an unknown type or no callback.
VTX_API int32_t NCGetNameServiceAddrsToCB(uint32_t type, const char* name, AddressCallback callback,
                                          void* user);

// The name services that match a pattern, from the hosts file and SLP.
VTX_API int32_t NCGetAvailableNameServicesToCB(uint32_t type, const char* pattern,
                                               NameServiceCallback callback, void* user);

// The same two into a buffer: NCADDRESS or NCNAMESERVICE records from the front, and what they
// point to from the back. Lack of room is no error; it shows as `*bytesNeeded` above `bufferSize`.
VTX_API int32_t NCGetNameServiceAddresses(uint32_t type, const char* name, uint32_t bufferSize,
                                          uint32_t* bytesNeeded, uint32_t* count, void* buffer);
VTX_API int32_t NCGetAvailableNameServices(uint32_t type, const char* pattern, uint32_t bufferSize,
                                           uint32_t* bytesNeeded, uint32_t* count, void* buffer);

// What the callback of NSGetRNRToCB is told about the mode of the walk.
enum : int32_t { RNR_KIND_PLAIN = 0, RNR_KIND_OTHER_MODE = 2 };

// Only ERR_CALLBACK_CANCELLED stops the walk.
using RNRCallback = int32_t (*)(int32_t kind, const NCNAMESERVICE* service,
                                const NCADDRESS* address, void* user);

// Every address of every name service of a type when the pattern is "*", null or empty. Any other
// pattern is the name of one service.
VTX_API int32_t NSGetRNRToCB(int32_t mode, uint32_t type, const char* pattern, RNRCallback callback,
                             void* user);
VTX_API int32_t NCGetRNRToCB(int32_t mode, uint32_t type, const char* pattern, RNRCallback callback,
                             void* user);
