#include "config/store/key_path.h"

#include "dsutil/error.h"
#include "platform/ovp/errors.h"

namespace vtx {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kFirstNameEnds = " \t\\/.";
constexpr std::string_view kNameEnds = "\\/.";

bool isNameCharacter(char character) {
  const char lower = asciiLower(character);
  return (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' ||
         lower == '_';
}

}  // namespace

int32_t KeyPath::parse(const char* key) {
  return key != nullptr ? parse(std::string_view{key}) : DSMakeError(OVP_ERR_INVALID_PARAMETER);
}

int32_t KeyPath::parse(std::string_view key) {
  size_ = 0;
  key.remove_prefix(std::min(key.find_first_not_of(kWhiteSpace), key.size()));
  VTX_TRY(addName(takeField(key, kFirstNameEnds)));
  while (!key.empty()) VTX_TRY(addName(takeField(key, kNameEnds)));
  return 0;
}

int32_t KeyPath::addName(std::string_view name) {
  std::string_view separator = isRoot() ? "" : kSeparator;
  while (!name.empty()) {
    const std::string_view word = takeField(name, kWhiteSpace);
    if (word.empty()) continue;
    if (!std::all_of(word.begin(), word.end(), isNameCharacter))
      return DSMakeError(OVP_ERR_INVALID_PARAMETER);
    VTX_TRY(add(separator));
    VTX_TRY(add(word));
    separator = " ";
  }
  return 0;
}

int32_t KeyPath::add(std::string_view piece) {
  if (piece.size() > text_.size() - size_) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  size_ += piece.copy(text_.data() + size_, piece.size());
  return 0;
}

}  // namespace vtx
