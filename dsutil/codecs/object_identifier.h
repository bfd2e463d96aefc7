// Object identifiers, between dotted decimal text and DER with its tag and one length byte.
#pragma once

#include "vtx/api.h"

// Needs at least three arcs; a null text writes nothing and succeeds. Fails with
// ERR_INVALID_OID_FORMAT or ERR_INSUFFICIENT_BUFFER, and the first byte of `der` is then 0.
VTX_API int32_t DSEncodeASN1oid(const char* text, uint8_t* der, uint32_t size);

// No bytes, or only zeros, give the empty text. The text must leave 10 bytes of `size` to spare.
// The first argument is ignored.
VTX_API int32_t DSDecodeASN1oid(uint32_t unused, uint32_t length, const uint8_t* der, uint32_t size,
                                char* text);
