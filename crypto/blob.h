// Holding the blobs of the crypto service, and the two-pass convention from both sides.
#pragma once

#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"
#include "vtx/crypto.h"

namespace vtx {

using PasswordHash = SecretArray<AT_PASSWORD_HASH_SIZE>;

inline ByteView hashBytes(const uint8_t* hash) { return {hash, AT_PASSWORD_HASH_SIZE}; }

// The bytes of a blob that was made here or has passed ATValidateData; none for null.
inline ByteView blobBytes(const void* blob) { return byteView(blob, ATDataSize(blob)); }

inline bool holdsBlob(ByteView bytes) { return ATValidateData(size32(bytes), bytes.data()) == 0; }

// Takes over a blob that an allocating call has handed out.
inline Secret adoptBlob(void* blob) { return Secret::adopt(blob, ATDataSize(blob)); }

// Runs a call whose last parameters are (capacity, size, out) once for the size and once for the
// result, as in twoPass(proof, ATMakeProof, length, data, publicKey, signature). `result` changes
// only on success.
template <class Call, class... Arguments>
int32_t twoPass(Secret& result, Call call, Arguments... arguments) {
  uint32_t size = 0;
  const int32_t query = call(arguments..., 0, &size, nullptr);
  if (query != 0 && query != ERR_INSUFFICIENT_BUFFER) return query;

  Secret room;
  VTX_TRY(room.allocate(size));
  VTX_TRY(call(arguments..., room.size(), &size, room.data()));
  // A service may ask for more room than it fills.
  wipe(ByteSpan{room}.subspan(size));
  result = Secret::adopt(room.release(), size);
  return 0;
}

inline int32_t encryptWith(ByteView key, ByteView data, Secret& blob) {
  return twoPass(blob, ATEncryptWithSecretKey, size32(key), key.data(), size32(data), data.data());
}

inline int32_t decryptWith(ByteView key, const void* blob, Secret& data) {
  return twoPass(data, ATDecryptWithSecretKey, size32(key), key.data(), blob);
}

inline int32_t encryptTo(const void* publicKey, ByteView data, Secret& blob) {
  return twoPass(blob, ATEncryptWithCertificate, publicKey, size32(data), data.data());
}

// Answers a two-pass caller, whose `size` carries the capacity in and the size of the result out.
inline int32_t deliver(ByteView result, uint32_t* size, void* out) {
  const uint32_t capacity = std::exchange(*size, size32(result));
  if (out == nullptr || capacity < result.size()) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  copyBytes(out, result);
  return 0;
}

// Gives a result to a caller who will free it with DMFree.
inline int32_t handOver(Secret& result, uint32_t* size, void** out) {
  setIfWanted(size, result.size());
  *out = result.release();
  return 0;
}

}  // namespace vtx
