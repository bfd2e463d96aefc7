// The formats of docs/crypto.md. Each struct is the fixed front of a blob, and is laid over the
// caller's bytes so that no copy of a key is left behind. Whatever follows it is the blob's tail.
#pragma once

#include "dsutil/error.h"
#include "platform/pkv/primitives.h"

#define PKV_LAYOUT [[gnu::packed, gnu::may_alias]]

namespace vtx::pkv {

constexpr uint8_t kVersion = 1;
constexpr uint32_t kMaxBlobSize = 0xFFFFFF;

enum class Kind : uint8_t {
  PublicKey = 1,
  PrivateKey = 2,
  SecretKeyEncrypted = 3,
  PublicKeyEncrypted = 4,
  PrivateKeyEncrypted = 5,
  Credential = 6,
  Delegation = 7,
  Proof = 8,
  DetachedSignature = 9,
  Certificate = 10,
};

struct PKV_LAYOUT Header {
  uint32_t version : 8;
  uint32_t size : 24;
  Kind kind;
  uint8_t reserved;
};
static_assert(sizeof(Header) == 6);

struct PKV_LAYOUT PublicKey {
  static constexpr Kind kKind = Kind::PublicKey;
  Header header;
  Key verifying;
  Key agreement;
};

struct PKV_LAYOUT PrivateKey {
  static constexpr Kind kKind = Kind::PrivateKey;
  Header header;
  Key signing;
  Key agreement;
};

// The tail is the ciphertext.
struct PKV_LAYOUT SecretKeyEncrypted {
  static constexpr Kind kKind = Kind::SecretKeyEncrypted;
  Header header;
  Tag tag;
};

// The tail is the ciphertext.
struct PKV_LAYOUT PublicKeyEncrypted {
  static constexpr Kind kKind = Kind::PublicKeyEncrypted;
  Header header;
  Key ephemeral;
  Tag tag;
};

// The tail is the data, in the clear.
struct PKV_LAYOUT PrivateKeyEncrypted {
  static constexpr Kind kKind = Kind::PrivateKeyEncrypted;
  Header header;
  Signature signature;
};

// The tail is the optional data, padded to an even size, and the name.
struct PKV_LAYOUT Credential {
  static constexpr Kind kKind = Kind::Credential;
  Header header;
  uint32_t validFrom;
  uint32_t validTo;
  std::array<uint8_t, 4> serial;
  int16_t optionalSize;
  int16_t nameSize;
};
static_assert(sizeof(Credential) == 22);

// A fresh key, and the user's word that it speaks for one credential.
struct PKV_LAYOUT Warrant {
  Key delegate;
  Signature byUser;
};

// What the interface calls the signature of a credential.
struct PKV_LAYOUT Delegation {
  static constexpr Kind kKind = Kind::Delegation;
  Header header;
  Warrant warrant;
  Key delegateSecret;
};

struct PKV_LAYOUT Proof {
  static constexpr Kind kKind = Kind::Proof;
  Header header;
  Warrant warrant;
  Signature byDelegate;
};

struct PKV_LAYOUT DetachedSignature {
  static constexpr Kind kKind = Kind::DetachedSignature;
  Header header;
  Signature signature;
};

// The tail is the four items, in the order of their sizes.
struct PKV_LAYOUT Certificate {
  static constexpr Kind kKind = Kind::Certificate;
  Header header;
  uint32_t issuerSize;
  uint32_t subjectSize;
  uint32_t keySize;
  uint32_t signatureSize;
};

// Whether `bytes` are exactly one blob whose sizes add up. What its items hold is not looked at.
bool wellFramed(ByteView bytes);

// The bytes that a blob claims as its own; none for null.
inline ByteView wholeBlob(const void* blob) {
  return byteView(blob, blob == nullptr ? 0 : static_cast<const Header*>(blob)->size);
}

// Null unless `blob` is a well-framed one of this kind.
template <class Blob>
const Blob* blobAs(const void* blob) {
  const bool fits =
      wellFramed(wholeBlob(blob)) && static_cast<const Header*>(blob)->kind == Blob::kKind;
  return fits ? static_cast<const Blob*>(blob) : nullptr;
}

inline ByteView headerOf(const void* blob) { return byteView(blob, sizeof(Header)); }

template <class Blob>
ByteView tailOf(const Blob* blob) {
  return wholeBlob(blob).subspan(sizeof(Blob));
}

// Where the tail of a blob under construction goes.
template <class Blob>
uint8_t* roomAfter(Blob* blob) {
  return reinterpret_cast<uint8_t*>(blob + 1);
}

// The caller's buffer of a two-pass call.
struct Output {
  uint32_t capacity;
  uint32_t* size;
  void* data;

  // Reports the size of the result, and succeeds when there is room for it.
  int32_t claim(uint64_t needed) const;

  // The same for a blob, whose header it then writes.
  template <class Blob>
  int32_t begin(Blob*& blob, uint64_t tailSize = 0) const {
    const uint64_t needed = sizeof(Blob) + tailSize;
    VTX_TRY(claim(needed));
    blob = static_cast<Blob*>(data);
    blob->header = {kVersion, static_cast<uint32_t>(needed) & kMaxBlobSize, Blob::kKind, 0};
    return 0;
  }

  uint8_t* bytes() const { return static_cast<uint8_t*>(data); }
};

// Whether a length and a pointer cannot be a run of bytes.
inline bool missing(uint32_t length, const void* data) { return data == nullptr && length > 0; }

// The answer to a search for an item of a blob.
int32_t reportItem(const void* blob, ByteView item, uint32_t* offset, uint32_t* length);

// The items of a well-framed blob; empty when absent or unknown.
ByteView optionalDataOf(const Credential* credential);
ByteView itemOf(const Certificate* certificate, uint32_t item);

}  // namespace vtx::pkv
