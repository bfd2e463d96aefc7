#include "dsutil/codecs/base64.h"

#include <algorithm>
#include <string_view>

#include "dsutil/bytes.h"

using namespace vtx;

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kBytesPerGroup = 3;
constexpr uint32_t kDigitsPerGroup = 4;

// The last group may end in one or two padding characters.
void decodeGroup(std::string_view digits, bool last, Writer& out) {
  if (digits.size() < kDigitsPerGroup) out.fail(ERR_INVALID_PARAMETER);
  while (last && digits.size() > 2 && digits.ends_with('=')) digits.remove_suffix(1);

  uint32_t group = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t value = kAlphabet.find(digits[i]);
    if (value == std::string_view::npos) out.fail(ERR_INVALID_PARAMETER);
    group |= static_cast<uint32_t>(value) << (18 - 6 * i);
  }
  for (size_t i = 0; i + 1 < digits.size(); ++i)
    out.u8(static_cast<uint8_t>(group >> (16 - 8 * i)));
}

}  // namespace

void vtx::decodeBase64(std::string_view text, Writer& out) {
  for (size_t start = 0; start < text.size() && out.ok(); start += kDigitsPerGroup) {
    decodeGroup(text.substr(start, kDigitsPerGroup), start + kDigitsPerGroup >= text.size(), out);
  }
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
