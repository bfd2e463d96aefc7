#include "dclient/auth/password_record.h"

#include "dsutil/codecs/base64.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

struct Scheme {
  std::string_view prefix;
  uint8_t type;
  bool base64;
};

constexpr Scheme kClear{"", KIRU_PASSWORD_CLEAR, false};
constexpr Scheme kHashes[] = {
    {"{md5}", KIRU_PASSWORD_MD5, true},
    {"{sha}", KIRU_PASSWORD_SHA, true},
    {"{ssha}", KIRU_PASSWORD_SSHA, true},
    {"{crypt}", KIRU_PASSWORD_CRYPT, false},
};

// Null for an unknown one.
const Scheme* schemeOf(std::string_view password) {
  if (!password.starts_with('{')) return &kClear;
  for (const Scheme& scheme : kHashes) {
    if (sameIgnoringCase(password.substr(0, scheme.prefix.size()), scheme.prefix)) return &scheme;
  }
  return nullptr;
}

}  // namespace

int32_t PasswordRecord::build(const char* password) {
  std::string_view text = textOrEmpty(password);
  const Scheme* scheme = schemeOf(text);
  if (scheme == nullptr) return DSMakeError(ERR_BAD_PASSWORD);
  text.remove_prefix(scheme->prefix.size());

  Writer stored{&bytes_[1], bytes_.size() - kFrameSize};
  if (scheme->base64) {
    // Whole groups only, with padding only at the end.
    if (decodeBase64(text, stored) != text.size() || text.size() % kBase64GroupSize != 0)
      stored.fail(ERR_INVALID_PARAMETER);
  } else {
    stored.bytes(byteView(text.data(), std::min(text.size(), stored.remaining())));
  }
  if (!stored.ok()) return DSMakeError(ERR_BAD_PASSWORD);

  length_ = stored.offset();
  bytes_.front() = scheme->type;
  bytes_[1 + length_] = 0;
  return 0;
}

}  // namespace vtx

using namespace vtx;

int32_t GetPasswordHashType(const char* password) {
  const Scheme* scheme = schemeOf(textOrEmpty(password));
  return scheme != nullptr ? scheme->type : -1;
}

int32_t DCb64tobin(uint8_t* out, const char* text, uint32_t* length) {
  Writer decoded = Writer::between(out, nullptr);
  decodeBase64(textOrEmpty(text), decoded);
  *decoded.position() = 0;
  setIfWanted(length, size32(decoded.written()));
  return decoded.ok() ? 0 : -1;
}
