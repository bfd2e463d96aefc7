// Keys and data at rest, encrypted with a secret key.
#include "crypto/auth_buffers.h"
#include "crypto/blob.h"

// Read anew by each of the data calls, without a lock. Data wrapped under one value can be
// unwrapped only while the variable holds that value.
uint32_t ATDataWrapKey = 0;

namespace vtx {
namespace {

// A view of the variable itself, not a copy.
ByteView dataWrapKey() { return byteView(&ATDataWrapKey, sizeof ATDataWrapKey); }

// Shared by ATBWrapKey and ATWrapKey, which differ only in how the result leaves: deliver gets the
// caller's buffer and size, handOver a pointer to set. A null blob is refused here, since
// blobBytes gets no length beside the pointer.
int32_t wrapKey(const uint8_t* key, const void* blob, Secret& wrapped) {
  if (blob == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return encryptWith(hashBytes(key), blobBytes(blob), wrapped);
}

// The caller will trust the size that the result states.
int32_t unwrapKey(const uint8_t* key, const void* wrapped, Secret& blob) {
  VTX_TRY(decryptWith(hashBytes(key), wrapped, blob));
  // The length passed is the one that decryption gave, not one read from the blob, so the two are
  // checked against each other.
  return ATValidateData(blob.size(), blob.data());
}

// The plain blob stays in the Secret of this call and does not reach the caller. Its content is
// not examined here; unwrapKey does that when the blob is handed out.
int32_t rewrapKey(const uint8_t* oldKey, const uint8_t* newKey, const void* wrapped,
                  Secret& rewrapped) {
  Secret blob;
  VTX_TRY(decryptWith(hashBytes(oldKey), wrapped, blob));
  return encryptWith(hashBytes(newKey), blob, rewrapped);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATBWrapKey(const uint8_t* key, const void* blob, uint32_t* size, void* out) {
  Secret wrapped;
  // An error returns before size and out are touched.
  VTX_TRY(wrapKey(key, blob, wrapped));
  return deliver(wrapped, size, out);
}

int32_t ATWrapKey(const uint8_t* key, const void* blob, void** out) {
  Secret wrapped;
  VTX_TRY(wrapKey(key, blob, wrapped));
  return handOver(wrapped, nullptr, out);
}

int32_t ATBUnWrapKey(const uint8_t* key, const void* wrapped, uint32_t* size, void* out) {
  Secret blob;
  VTX_TRY(unwrapKey(key, wrapped, blob));
  return deliver(blob, size, out);
}

int32_t ATUnWrapKey(const uint8_t* key, const void* wrapped, void** out) {
  Secret blob;
  VTX_TRY(unwrapKey(key, wrapped, blob));
  return handOver(blob, nullptr, out);
}

int32_t ATBReWrapKey(const uint8_t* oldKey, const uint8_t* newKey, const void* wrapped,
                     uint32_t* size, void* out) {
  Secret rewrapped;
  VTX_TRY(rewrapKey(oldKey, newKey, wrapped, rewrapped));
  return deliver(rewrapped, size, out);
}

int32_t ATReWrapKey(const uint8_t* oldKey, const uint8_t* newKey, const void* wrapped, void** out) {
  Secret rewrapped;
  VTX_TRY(rewrapKey(oldKey, newKey, wrapped, rewrapped));
  return handOver(rewrapped, nullptr, out);
}

int32_t ATBWrapData(uint32_t length, const void* data, uint32_t* size, void* out) {
  Secret wrapped;
  VTX_TRY(encryptWith(dataWrapKey(), byteView(data, length), wrapped));
  return deliver(wrapped, size, out);
}

int32_t ATWrapData(uint32_t length, const void* data, void** out) {
  Secret wrapped;
  VTX_TRY(encryptWith(dataWrapKey(), byteView(data, length), wrapped));
  return handOver(wrapped, nullptr, out);
}

int32_t ATBUnWrapData(const void* wrapped, uint32_t* size, void* out) {
  Secret data;
  // The result is not put through ATValidateData as an unwrapped key is, because it may be any
  // bytes and need not be a blob.
  VTX_TRY(decryptWith(dataWrapKey(), wrapped, data));
  return deliver(data, size, out);
}

int32_t ATUnWrapData(const void* wrapped, uint32_t* length, void** out) {
  Secret data;
  VTX_TRY(decryptWith(dataWrapKey(), wrapped, data));
  // Passes the length on, where ATUnWrapKey passes null: a blob states its own size, but plain
  // data does not.
  return handOver(data, length, out);
}
