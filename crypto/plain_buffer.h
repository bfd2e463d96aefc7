// What the login and password buffers are put together from.
#pragma once

#include "crypto/blob.h"
#include "dsutil/wire/writer.h"

namespace vtx {

// Shows knowledge of a password without giving its hash away: both sides work it out apart.
inline int32_t encryptSeed(ByteView hash, uint32_t seed, Secret& encryptedSeed) {
  return encryptWith(hash, byteView(&seed, sizeof seed), encryptedSeed);
}

// Lays out a buffer of `words` u32 fields, counts among them, and `bytes` other bytes.
template <class Encode>
int32_t buildPlain(Secret& plain, uint32_t words, uint64_t bytes, Encode encode) {
  VTX_TRY(plain.allocate(words * sizeof(uint32_t) + bytes));
  Writer writer{plain};
  encode(writer);
  return writer.error();
}

}  // namespace vtx
