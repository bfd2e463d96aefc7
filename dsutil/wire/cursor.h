// Reader and Writer for callers that hold a C cursor: a pointer that each call moves on, and a
// limit just past the last usable byte, or null for none.
//
// Reading past the limit is ERR_INVALID_REQUEST and lack of room ERR_INSUFFICIENT_BUFFER. After a
// failure the cursor stands where it was, or after the last part of a compound item that
// succeeded. Integers are little-endian unless named HiLo, and the 64 forms move 32 bits.
#pragma once

#include "vtx/address.h"
#include "vtx/types.h"

VTX_API int32_t WGetBoolean(const uint8_t** cursor, const uint8_t* limit, uint32_t* value);
VTX_API int32_t WGetInt8(const uint8_t** cursor, const uint8_t* limit, uint8_t* value);
VTX_API int32_t WGetInt16(const uint8_t** cursor, const uint8_t* limit, uint16_t* value);
VTX_API int32_t WGetInt32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value);
VTX_API int32_t WGetInt64(const uint8_t** cursor, const uint8_t* limit, uint32_t* value);
VTX_API int32_t WGetHiLoInt32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value);
// Needs a limit, and reports missing bytes as ERR_INSUFFICIENT_BUFFER.
VTX_API int32_t WGet4Bytes(const uint8_t** cursor, const uint8_t* limit, void* bytes);
// From here on, a null destination skips the item.
VTX_API int32_t WGetGUID(const uint8_t** cursor, const uint8_t* limit, GUID* guid);
VTX_API int32_t WGetTimeStamp(const uint8_t** cursor, const uint8_t* limit, TIMESTAMP* stamp);
// `*bytes` and `*referral` point into the message.
VTX_API int32_t WGetData(const uint8_t** cursor, const uint8_t* limit, uint32_t* length,
                         const uint8_t** bytes);
VTX_API int32_t WGetReferral(const uint8_t** cursor, const uint8_t* limit,
                             const Referral** referral);
VTX_API int32_t WGetArray32(const uint8_t** cursor, const uint8_t* limit, uint32_t maximum,
                            uint32_t* count, uint32_t* values);
// Sizes are in bytes, with the terminator. Measuring does not move the cursor.
VTX_API int32_t WGetStringSize(const uint8_t** cursor, const uint8_t* limit, uint32_t* size);
VTX_API int32_t WGetString(const uint8_t** cursor, const uint8_t* limit, uint32_t size,
                           char16_t* string);
// A string without a count of its own: it takes `length` bytes.
VTX_API int32_t WGetURLAddress(const uint8_t** cursor, const uint8_t* limit, uint32_t length,
                               uint32_t size, char16_t* url);

VTX_API int32_t WPutBoolean(uint8_t** cursor, const uint8_t* limit, uint32_t value);
VTX_API int32_t WPutInt8(uint8_t** cursor, const uint8_t* limit, uint8_t value);
VTX_API int32_t WPutInt16(uint8_t** cursor, const uint8_t* limit, uint16_t value);
VTX_API int32_t WPutInt32(uint8_t** cursor, const uint8_t* limit, uint32_t value);
VTX_API int32_t WPutInt64(uint8_t** cursor, const uint8_t* limit, uint32_t value);
VTX_API int32_t WPutGUID(uint8_t** cursor, const uint8_t* limit, const GUID* guid);
// ERR_SYSTEM_FAILURE for a null time stamp.
VTX_API int32_t WPutTimeStamp(uint8_t** cursor, const uint8_t* limit, const TIMESTAMP* stamp);
VTX_API int32_t WPutData(uint8_t** cursor, const uint8_t* limit, uint32_t length,
                         const void* bytes);
VTX_API int32_t WPutArray32(uint8_t** cursor, const uint8_t* limit, uint32_t count,
                            const uint32_t* values);
// A null referral or string, and a null or empty URL, are written as a count of 0.
VTX_API int32_t WPutReferral(uint8_t** cursor, const uint8_t* limit, const Referral* referral);
VTX_API int32_t WPutString(uint8_t** cursor, const uint8_t* limit, const char16_t* string);
VTX_API int32_t WPutURLAddress(uint8_t** cursor, const uint8_t* limit, const char16_t* url);

// Keep room for a value that is written later, and tell where.
VTX_API int32_t WSkipInt8(uint8_t** cursor, const uint8_t* limit, uint8_t** place);
VTX_API int32_t WSkipInt16(uint8_t** cursor, const uint8_t* limit, uint8_t** place);
VTX_API int32_t WSkipInt32(uint8_t** cursor, const uint8_t* limit, uint8_t** place);

// Skip, or write zeros, up to a multiple of 2 or 4 bytes from `base`.
VTX_API int32_t WGetAlign16(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base);
VTX_API int32_t WGetAlign32(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base);
VTX_API int32_t WPutAlign16(uint8_t** cursor, const uint8_t* limit, const uint8_t* base);
VTX_API int32_t WPutAlign32(uint8_t** cursor, const uint8_t* limit, const uint8_t* base);

// The unchecked forms, for a caller that has made sure of the room. Never for received bytes.
VTX_API void WNGetInt8(const uint8_t** cursor, uint8_t* value);
VTX_API void WNGetInt16(const uint8_t** cursor, uint16_t* value);
VTX_API void WNGetInt32(const uint8_t** cursor, uint32_t* value);
VTX_API void WNGetAlign16(const uint8_t** cursor, const uint8_t* base);
VTX_API void WNGetAlign32(const uint8_t** cursor, const uint8_t* base);
VTX_API void WNPutInt8(uint8_t** cursor, uint8_t value);
VTX_API void WNPutInt16(uint8_t** cursor, uint16_t value);
VTX_API void WNPutInt32(uint8_t** cursor, uint32_t value);
VTX_API void WNPut4Bytes(uint8_t** cursor, const void* bytes);
VTX_API void WNSkipInt32(uint8_t** cursor, uint8_t** place);
VTX_API void WNPutAlign16(uint8_t** cursor, const uint8_t* base);
VTX_API void WNPutAlign32(uint8_t** cursor, const uint8_t* base);
