// Tuned names: DNs whose RDNs carry their creation times. The bytes are the same in memory and on
// the wire: a u16 marker where text would start, a u16 type, then for TUNED_PLAIN a string, and
// otherwise a u32 count and that many tuned RDNs, root first.
#pragma once

#include <optional>

#include "dsutil/wire/writer.h"
#include "vtx/names.h"

enum {
  TUNED_PLAIN = 0,    // a special name
  TUNED_PARTIAL = 1,  // the RDNs below the tree
  TUNED_FULL = 3,     // the tree's RDN too
};

// 1 and the TUNED_ type, else 0 and 0. `type` may be null. IsWTunedName looks at a DN on the wire.
VTX_API int32_t IsTunedName(const void* name, uint32_t* type);
VTX_API int32_t IsWTunedName(const uint8_t* const* cursor, const uint8_t* limit, uint32_t* type);

// The bytes of a plain or tuned name: 0 for null, kMalformedName for a broken tuned name. It
// believes the counts inside, so a peer's bytes go through tunedNameSize instead.
VTX_API uint32_t SizeOfDN(const void* name);

// writeTunedRDN, with the tuned name starting at `base`.
VTX_API int32_t WPutOldTunedRDN(uint8_t** cursor, const uint8_t* limit, const uint8_t* base,
                                const TIMESTAMP* timeStamp, const char16_t* rdn);

namespace vtx {

constexpr uint16_t kTunedMarker = 0xFFFF;
constexpr uint32_t kMalformedName = UINT32_MAX;

// The type of the DN that the reader has come to, when that is a tuned name.
std::optional<uint16_t> peekTunedType(Reader reader);

// The size of the tuned name at the start of `bytes`, or kMalformedName when it is not all there.
uint32_t tunedNameSize(ByteView bytes);

struct TunedRDN {
  TIMESTAMP created;
  WireString text;  // in the typed dot notation
};

// Padding, a u32 0, the time stamp and the string. The cursor's base is the start of the name.
TunedRDN readTunedRDN(Reader& name);
void writeTunedRDN(Writer& name, const TIMESTAMP& created, std::u16string_view text);

}  // namespace vtx
