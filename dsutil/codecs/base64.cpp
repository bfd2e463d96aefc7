#include "dsutil/codecs/base64.h"

#include <algorithm>
#include <string_view>

#include "dsutil/bytes.h"

using namespace vtx;

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kBytesPerGroup = 3;
constexpr uint32_t kDigitsPerGroup = kBase64GroupSize;

constexpr char kPadding = '=';
constexpr size_t kFirstPaddingPlace = 2;

// Decodes one group and returns the characters that it took, which are fewer than four only at
// the end of the data.
size_t decodeGroup(std::string_view digits, Writer& out) {
  digits = digits.substr(0, kDigitsPerGroup);
  uint32_t group = 0;
  size_t count = 0;
  for (; count < digits.size(); ++count) {
    if (digits[count] == kPadding && count >= kFirstPaddingPlace) break;
    const size_t value = kAlphabet.find(digits[count]);
    if (value == std::string_view::npos) break;
    group |= static_cast<uint32_t>(value) << (18 - 6 * count);
  }
  const bool padded =
      count >= kFirstPaddingPlace && count < digits.size() && digits[count] == kPadding;
  if (count < kDigitsPerGroup && !padded) {
    out.fail(ERR_INVALID_PARAMETER);
    return count;
  }

  for (size_t i = 0; i + 1 < count; ++i) out.u8(static_cast<uint8_t>(group >> (16 - 8 * i)));
  while (count < digits.size() && digits[count] == kPadding) ++count;
  return count;
}

}  // namespace

size_t vtx::decodeBase64(std::string_view text, Writer& out) {
  size_t read = 0;
  while (read < text.size() && out.ok()) {
    const size_t taken = decodeGroup(text.substr(read), out);
    read += taken;
    if (taken < kDigitsPerGroup || text[read - 1] == kPadding) break;
  }
  return read;
}

uint32_t DSBase64EncodeSize(uint32_t length) {
  return kDigitsPerGroup * ((length + kBytesPerGroup - 1) / kBytesPerGroup) + 1;
}

uint32_t DSBase64Encode(const void* data, uint32_t length, char* text) {
  for (ByteView rest = byteView(data, length); !rest.empty();) {
    const size_t count = std::min<size_t>(rest.size(), kBytesPerGroup);
    uint32_t group = 0;
    for (size_t i = 0; i < count; ++i) group |= uint32_t{rest[i]} << (16 - 8 * i);
    for (size_t i = 0; i < kDigitsPerGroup; ++i) {
      *text++ = i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '=';
    }
    rest = rest.subspan(count);
  }
  *text = '\0';
  return DSBase64EncodeSize(length);
}
