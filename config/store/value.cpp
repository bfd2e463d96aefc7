#include "config/store/value.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dsutil/text/transcode.h"

namespace vtx {
namespace {

int32_t leadingNumber(const char* text) {
  constexpr int kDecimal = 10;
  return static_cast<int32_t>(
      std::clamp<long long>(std::strtoll(text, nullptr, kDecimal), INT32_MIN, INT32_MAX));
}

}  // namespace

std::string_view decimalText(int32_t number, NumberText& digits) {
  std::snprintf(digits.data(), digits.size(), "%d", number);
  return digits.data();
}

int32_t KeyValue::assign(CfgValueType type, ByteView bytes) {
  type_ = type;
  return asStoreError(bytes_.assign(bytes));
}

int32_t KeyValue::parse(CfgValueType type, std::string_view text) {
  Owned<char[]> terminated = copyText(text);
  VTX_TRY(asStoreError(allocated(terminated)));
  if (type == CFG_TYPE_INTEGER || type == CFG_TYPE_BOOLEAN) {
    const int32_t number = leadingNumber(terminated.get());
    const uint8_t truth = number != 0;
    return assign(type, type == CFG_TYPE_INTEGER ? byteView(&number, sizeof number)
                                                 : byteView(&truth, sizeof truth));
  }
  type_ = type == CFG_TYPE_NONE ? CFG_TYPE_FILE_TEXT : type;
  bytes_ = Secret::adopt(terminated.release(), size32(text) + 1);
  return 0;
}

std::string_view KeyValue::text(NumberText& digits) const {
  if (type_ == CFG_TYPE_INTEGER) return decimalText(load<int32_t>(bytes_.data()), digits);
  if (type_ == CFG_TYPE_BOOLEAN) return decimalText(*bytes_.data(), digits);
  const std::string_view all{characters(), bytes_.size()};
  return all.substr(0, all.find('\0'));
}

bool KeyValue::textIsWhole() const {
  if (type_ == CFG_TYPE_INTEGER || type_ == CFG_TYPE_BOOLEAN) return true;
  const std::string_view all{characters(), bytes_.size()};
  const size_t zero = all.find('\0');
  return zero == std::string_view::npos || zero + 1 == all.size();
}

int32_t KeyValue::units(Units& out) const {
  return utfs2unis(out.data(), characters(), CFG_MAX_UNICODE_LENGTH + 1);
}

bool KeyValue::fitsReads() const {
  Units converted;
  return type_ != CFG_TYPE_UNICODE || units(converted) <= int32_t{CFG_MAX_UNICODE_LENGTH};
}

}  // namespace vtx
