#pragma once

#include "dsutil/bytes.h"
#include "vtx/api.h"

// Feeds bytes into a CRC-32 (IEEE 802.3), without the inversions before and after. Null data with
// a length gives the bits of ERR_SYSTEM_FAILURE.
VTX_API uint32_t UpdateCRC(uint32_t crc, uint32_t length, const void* data);

namespace vtx {

uint32_t updateCRC(uint32_t crc, ByteView data);

// The two ways in which updateCRC computes the same CRC of any length: by table look-ups, and by
// carry-less multiplication. carrylessCRC gives null where the processor lacks the instructions.
using CRCFunction = uint32_t (*)(uint32_t crc, ByteView data);
uint32_t tableCRC(uint32_t crc, ByteView data);
CRCFunction carrylessCRC() noexcept;

}  // namespace vtx
