// The DNS codec for callers that hold a C cursor, by the rules of dsutil/wire/cursor.h. After a
// failure the cursor stands where it was.
#pragma once

#include "vtx/api.h"

VTX_API int32_t WGetHiLo16(const uint8_t** cursor, const uint8_t* limit, uint16_t* value);
VTX_API int32_t WGetHiLo32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value);
VTX_API int32_t WPutHiLo16(uint8_t** cursor, const uint8_t* limit, uint16_t value);
VTX_API int32_t WPutHiLo32(uint8_t** cursor, const uint8_t* limit, uint32_t value);

// Unchecked.
VTX_API uint16_t PeekHiLo16(const void* source);
VTX_API uint32_t PeekHiLo32(const void* source);
VTX_API void StuffHiLo16(void* target, uint16_t value);
VTX_API void StuffHiLo32(void* target, uint32_t value);

// ERR_ILLEGAL_DS_NAME for a label that is empty or too long, and without a final '.'.
VTX_API int32_t WPutDomainName(uint8_t** cursor, const uint8_t* limit, const char* name);
VTX_API int32_t WPutDNSQuestion(uint8_t** cursor, const uint8_t* limit, const char* name,
                                uint16_t type, uint16_t recordClass);

// Compression offsets count from `message`. `name` has 256 bytes, or is null to skip the name.
// Without a limit, a name must end within 256 bytes of the cursor.
VTX_API int32_t WGetDomainName(const uint8_t** cursor, const uint8_t* limit, const uint8_t* message,
                               char* name);
VTX_API int32_t WSkipDomainName(const uint8_t** cursor, const uint8_t* limit);
VTX_API int32_t WGetDNSQuestion(const uint8_t** cursor, const uint8_t* limit,
                                const uint8_t* message, char* name, uint16_t* type,
                                uint16_t* recordClass);
// `*data` points into the message.
VTX_API int32_t WGetRR(const uint8_t** cursor, const uint8_t* limit, const uint8_t* message,
                       char* name, uint16_t* type, uint16_t* recordClass, uint32_t* timeToLive,
                       uint16_t* length, const uint8_t** data);

// Gives the cursor and the limit for the records of a whole reply in TCP form.
VTX_API int32_t WSkipToRRs(const uint8_t* reply, const uint8_t** cursor, const uint8_t** limit);
