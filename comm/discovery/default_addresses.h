// The address to try first for each type of name service. They outlast a stop of the library.
#pragma once

#include "comm/discovery/name_services.h"
#include "vtx/module.h"

// Create and free the lock of the default addresses.
VTX_API int32_t NCAdvertisingInit(OVP_ModHandle_t* module);
VTX_API void NCAdvertisingExit();

// A length of 0 unsets the address, and one above 128 is ERR_INVALID_PARAMETER. Both calls answer
// an unknown type with ERR_INVALID_NAME_SERVICE.
VTX_API int32_t NCSetDefaultNameServiceAddress(uint32_t type, TransportType transport,
                                               uint32_t length, const void* address);

// ERR_NO_REFERRALS when it is unset, ERR_INSUFFICIENT_BUFFER when it does not fit.
VTX_API int32_t NCGetDefaultNameServiceAddress(uint32_t type, TransportType* transport,
                                               uint32_t bufferSize, uint32_t* length, void* buffer);

namespace vtx {

// Calls back with the default address of a valid type, if it has one, holding the lock.
[[nodiscard]] int32_t defaultAddressToCB(uint32_t type, AddressCallback callback, void* user);

}  // namespace vtx
