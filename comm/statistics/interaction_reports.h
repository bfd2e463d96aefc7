// The interaction table as a host's tools read it. Times are seconds since 1970, UTC.
#pragma once

#include "vtx/address.h"

struct NCInteractionInfo {
  TransportType addressType;
  uint32_t addressLength;
  uint8_t address[20];
  uint32_t lastConnect;
  uint32_t lastAttempt;
  uint32_t lastSuccess;
  uint32_t successes;
  uint32_t failures;
  uint32_t consecutiveFailures;
};
VTX_PIN_SIZE(NCInteractionInfo, 52);

// Fills up to `*count` records, or for 0 as many as there are, the latest attempt first, and sets
// `*count` to their number. With null `records` it only counts the entries. Returns 0.
VTX_API int32_t NCGetInteractionInfo(NCInteractionInfo* records, uint32_t* count);

// The two calls below write each entry as: u32 position (when selected), u32 address type, u32
// length, the address, padding to a multiple of 4, and a u32 for each further selected field.
#define INTERACTION_POSITION 0x01u  // NCReadInteractionTable only
#define INTERACTION_LAST_CONNECT 0x02u
#define INTERACTION_LAST_ATTEMPT 0x04u
#define INTERACTION_LAST_SUCCESS 0x08u
#define INTERACTION_SUCCESSES 0x10u
#define INTERACTION_FAILURES 0x20u
#define INTERACTION_CONSECUTIVE_FAILURES 0x40u

// Both take a limit (0 for none) in `*count` and the room in `*size`, and leave there the entries
// and bytes written.

// At most 50 entries, the latest attempt first; with a null buffer only their number.
// OVP_ERR_INSUFFICIENT_BUFFER unless all of them fit.
VTX_API int32_t NCGetInteractionTable(uint32_t* count, uint32_t fields, void* buffer,
                                      uint32_t* size);

// Any number of entries, in an order that attempts do not change. `*position` starts at 0, moves on
// with each call and ends as VTX_NO_ID. OVP_ERR_INSUFFICIENT_BUFFER when not even one entry fits.
VTX_API int32_t NCReadInteractionTable(uint32_t* position, uint32_t* count, uint32_t fields,
                                       void* buffer, uint32_t* size);
