#include "config/parameters.h"

#include "config/store/store.h"
#include "dsutil/bytes.h"

namespace vtx::param {
namespace {

bool readValue(const char* key, CfgValueType type, void* value, uint32_t size) {
  if (CfgInit(nullptr, false) != 0) return false;
  uint32_t typeWord = 0;
  const int32_t error = CfgReadKey(key, &typeWord, &size, value, nullptr);
  CfgExit();
  return error == 0 && (typeWord & ~CFG_HAS_CHILDREN) == type;
}

}  // namespace

bool Text::read(std::span<char> text) const {
  if (text.empty()) return false;
  if (readValue(key, CFG_TYPE_STRING, text.data(), size32(text))) return true;
  text.front() = '\0';
  return false;
}

std::optional<int32_t> Number::read() const {
  int32_t number = 0;
  if (!readValue(key, CFG_TYPE_INTEGER, &number, sizeof number)) return std::nullopt;
  return number;
}

std::optional<bool> Boolean::read() const {
  uint8_t truth = 0;
  if (!readValue(key, CFG_TYPE_BOOLEAN, &truth, sizeof truth)) return std::nullopt;
  return truth != 0;
}

}  // namespace vtx::param
