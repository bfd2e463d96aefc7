#include "dsutil/text/transcode.h"

#include <cwchar>

#include "dsutil/error_log.h"
#include "dsutil/output.h"
#include "dsutil/text/local_code_set.h"

using namespace vtx;

namespace {

using Encoder = EncodedCharacter (*)(char32_t character);
using ToUnit = int32_t (*)(char16_t* out, const char* in);
using ToBytes = int32_t (*)(char* out, const char* in, uint32_t* outLength);

// Terminated text needs no measuring first: the decoders never read past a terminator.
std::string_view unmeasured(const char* text) { return {text, EncodedCharacter::kMaxLength}; }

int32_t storeUnit(char16_t* out, const DecodedCharacter& decoded) {
  if (!decoded.isUnit()) return -1;
  *out = static_cast<char16_t>(decoded.value);
  return static_cast<int32_t>(decoded.length);
}

int32_t storeBytes(char* out, const EncodedCharacter& encoded) {
  return static_cast<int32_t>(encoded.view().copy(out, encoded.length));
}

int32_t storeTerminated(char* out, const EncodedCharacter& encoded) {
  if (encoded.empty()) return -1;
  out[encoded.length] = '\0';
  return storeBytes(out, encoded);
}

int32_t recode(char* out, const DecodedCharacter& decoded, Encoder encode, uint32_t* outLength) {
  const int32_t produced = decoded.malformed() ? -1 : storeTerminated(out, encode(decoded.value));
  if (produced < 0) return -1;
  setIfWanted(outLength, produced);
  return static_cast<int32_t>(decoded.length);
}

int32_t decodeText(char16_t* out, const char* in, uint32_t maxUnits, ToUnit convert) {
  uint32_t count = 0;
  for (; *in != '\0' && count < maxUnits; ++count) {
    const int32_t consumed = convert(&out[count], in);
    if (consumed < 0) {
      out[count] = 0;
      return -1;
    }
    in += consumed;
  }
  out[count] = 0;
  return static_cast<int32_t>(count);
}

int32_t encodeText(char* out, const char16_t* in, uint32_t maxBytes, Encoder encode) {
  for (uint32_t used = 0;; ++in) {
    if (used == maxBytes) return static_cast<int32_t>(used);
    const EncodedCharacter encoded = encode(*in);
    if (encoded.empty()) return -1;
    if (encoded.length > maxBytes - used) return static_cast<int32_t>(used);
    storeBytes(&out[used], encoded);
    if (*in == 0) return static_cast<int32_t>(used);
    used += static_cast<uint32_t>(encoded.length);
  }
}

// Goes on while there is room for a character of `longest` bytes and a terminator.
int32_t recodeText(char* out, const char* in, uint32_t maxBytes, uint32_t longest,
                   ToBytes convert) {
  if (maxBytes > 0) out[0] = '\0';
  int32_t consumed = 0;
  for (uint32_t used = 0; in[consumed] != '\0' && maxBytes - used > longest;) {
    uint32_t produced = 0;
    const int32_t length = convert(&out[used], &in[consumed], &produced);
    if (length < 0) return -1;
    consumed += length;
    used += produced;
  }
  return consumed;
}

bool hasLocalLength(const char* text) {
  std::mbstate_t state{};
  return std::mbrlen(text, maxLocalLength(), &state) <= maxLocalLength();
}

}  // namespace

int32_t utf2uni(char16_t* out, const char* in) {
  return storeUnit(out, decodeUtf8(unmeasured(in)));
}

int32_t loc2uni(char16_t* out, const char* in) {
  return storeUnit(out, decodeLocalUnit(unmeasured(in)));
}

int32_t uni2utf(char* out, char16_t unit) { return storeBytes(out, encodeUtf8(unit)); }

int32_t uni2loc(char* out, char16_t unit) { return storeTerminated(out, encodeLocal(unit)); }

int32_t utf2loc(char* out, const char* in, uint32_t* outLength) {
  const int32_t consumed = recode(out, decodeUtf8(unmeasured(in)), encodeLocal, outLength);
  if (consumed < 0) warnOfCharacter("Failed to convert UTF8 string %s to local", in);
  return consumed;
}

int32_t loc2utf(char* out, const char* in, uint32_t* outLength) {
  const int32_t consumed = recode(out, decodeLocal(unmeasured(in)), encodeUtf8, outLength);
  if (consumed >= 0 || !localNeedsIconv()) return consumed;
  if (hasLocalLength(in)) {
    warnOfCharacter("Failed to convert string %s to UTF8", in);
  } else {
    err_warnsys("Failed to get string length in loc2utf");
  }
  return -1;
}

int32_t utfs2unis(char16_t* out, const char* in, uint32_t maxUnits) {
  return decodeText(out, in, maxUnits, utf2uni);
}

int32_t locs2unis(char16_t* out, const char* in, uint32_t maxUnits) {
  return decodeText(out, in, maxUnits, loc2uni);
}

int32_t unis2utfs(char* out, const char16_t* in, uint32_t maxBytes) {
  return encodeText(out, in, maxBytes, encodeUtf8);
}

int32_t unis2locs(char* out, const char16_t* in, uint32_t maxBytes) {
  return encodeText(out, in, maxBytes, encodeLocal);
}

int32_t locs2utfs(char* out, const char* in, uint32_t maxBytes) {
  const ToBytes convert = [](char* target, const char* character, uint32_t* produced) {
    const int32_t consumed = loc2utf(target, character, produced);
    if (consumed < 0) warnOfCharacter("Failed to convert local string %s to UTF8", character);
    return consumed;
  };
  return recodeText(out, in, maxBytes, EncodedCharacter::kMaxLength, convert);
}

int32_t utfs2locs(char* out, const char* in, uint32_t maxBytes) {
  return recodeText(out, in, maxBytes, maxLocalLength(), utf2loc);
}
