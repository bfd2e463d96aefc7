// The default SAP name: this server's tree in the fixed form in which trees are advertised, and
// then its IPX address as text, if it has one.
#pragma once

#include <cstddef>

#include "vtx/address.h"

// Null empties the name. After an error it is as it was.
VTX_API int32_t SAPSetDefaultSAPName(const char16_t* dn);

// Cuts the name to fit with its terminator; ERR_INSUFFICIENT_BUFFER only when `size` is 0.
VTX_API int32_t SAPGetDefaultSAPName(uint32_t size, char* name);

// The tree of a DN in capitals, cut or padded with '_' to 32 bytes, without a terminator.
VTX_API int32_t DNToSAPName(const char16_t* dn, char* name);

// The first IPX address of a referral as text in kIpxTextSize bytes, and into `address`, unless
// that is null, with its socket zeroed. ERR_INVALID_TRANSPORT when there is none.
VTX_API int32_t InitIPXAddress(const Referral* referral, char* text, uint8_t* address);

namespace vtx {

constexpr size_t kIpxTextSize = 15;

[[nodiscard]] int32_t startSapName();
void stopSapName();

// Takes the end of the name from the referral's IPX address, if it has one.
void setSapNameAddress(const Referral* referral);

}  // namespace vtx
