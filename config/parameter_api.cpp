// The face of the store that applications see.
#include "config/parameter_tables.h"
#include "config/store/store_state.h"
#include "dsutil/error_log.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/text/transcode.h"
#include "platform/ovp/modules.h"
#include "vtx/config.h"

namespace vtx {
namespace {

constexpr int32_t kMaxUnitsToSet = 256;
constexpr size_t kMaxBytesPerUnit = 4;

// Guarded by the store's lock. Every get and set counts, so 32 bits would run over.
constinit uint64_t configStarts = 0;
constinit bool holdsStore = false;

int32_t verdict(bool isDefault) { return isDefault ? PARAM_IS_DEFAULT : PARAM_IS_CHANGED; }

// Reads the value and its size. Only when that fails is there a result, the one for the caller.
std::optional<int32_t> readFailure(const Parameter& parameter, void* area, uint32_t& size) {
  uint32_t typeWord = 0;
  const int32_t error = CfgReadKey(parameter.key, &typeWord, &size, area, nullptr);
  if (error == OVP_ERR_INSUFFICIENT_BUFFER) return PARAM_BUFFER_TOO_SMALL;
  if (error != 0 || (typeWord & ~CFG_HAS_CHILDREN) != parameter.type) return PARAM_NOT_READ;
  return std::nullopt;
}

int32_t getPlain(const Parameter& parameter, void* buffer, uint32_t size) {
  if (const auto failure = readFailure(parameter, buffer, size)) return *failure;
  if (parameter.type != CFG_TYPE_STRING)
    return verdict(std::memcmp(buffer, parameter.defaultValue, size) == 0);
  return verdict(std::strcmp(static_cast<const char*>(buffer),
                             static_cast<const char*>(parameter.defaultValue)) == 0);
}

int32_t getUnicode(const Parameter& parameter, void* buffer, uint32_t size,
                   ParamEncoding encoding) {
  std::array<char16_t, CFG_MAX_UNICODE_LENGTH + 1> units;
  uint32_t unitBytes = std::min<uint32_t>(size, sizeof units);
  if (const auto failure = readFailure(parameter, units.data(), unitBytes)) return *failure;

  std::array<char, kMaxBytesPerUnit * CFG_MAX_UNICODE_LENGTH + 1> text{};
  if (unis2utfs(text.data(), units.data(), size32(text) - 1) < 0) return PARAM_NOT_CONVERTIBLE;
  const bool isDefault =
      std::strcmp(text.data(), static_cast<const char*>(parameter.defaultValue)) == 0;

  switch (encoding) {
    case PARAM_ENCODING_UTF16:
      copyBytes(buffer, byteView(units.data(), unitBytes));
      return verdict(isDefault);
    case PARAM_ENCODING_LOCAL:
      if (unis2locs(text.data(), units.data(), size32(text) - 1) < 0) return PARAM_NOT_CONVERTIBLE;
      [[fallthrough]];
    case PARAM_ENCODING_UTF8:
      return joinText({static_cast<char*>(buffer), size}, {text.data()}) ? verdict(isDefault)
                                                                         : PARAM_BUFFER_TOO_SMALL;
    default: return PARAM_NOT_READ;
  }
}

bool write(const char* key, uint32_t typeWord, const void* value) {
  return CfgWriteKey(key, typeWord, 0, value, nullptr) == 0;
}

bool setInteger(const char* key, const void* value) {
  const Parameter range = findParameter(key).value_or(Parameter{});
  const auto number = load<int32_t>(value);
  if (number >= range.minimum && number <= range.maximum)
    return write(key, CFG_TYPE_INTEGER, value);
  err_warn("%s,value out of range (%d-%d)", key, range.minimum, range.maximum);
  return false;
}

bool setUnicode(const char* key, const void* value, ParamEncoding encoding) {
  if (encoding == PARAM_ENCODING_UTF16) return write(key, CFG_TYPE_UNICODE, value);
  if (encoding != PARAM_ENCODING_UTF8 && encoding != PARAM_ENCODING_LOCAL) return false;

  // One unit more than is allowed, so that a text that is too long shows as such.
  std::array<char16_t, kMaxUnitsToSet + 2> units;
  const auto convert = encoding == PARAM_ENCODING_UTF8 ? utfs2unis : locs2unis;
  const int32_t length = convert(units.data(), static_cast<const char*>(value), size32(units) - 1);
  return length >= 0 && length <= kMaxUnitsToSet && write(key, CFG_TYPE_UNICODE, units.data());
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t InitConfig() {
  const Lock lock{theStore.lock};
  if (configStarts++ == 0) {
    OVP_Startup(OVP_ProcessHandle());
    v2k_i18n_init();
  }
  if (!holdsStore) holdsStore = CfgInit(OVP_ProcessHandle(), false) == 0;
  return 1;
}

int32_t EndConfig() {
  const Lock lock{theStore.lock};
  if (configStarts == 0) return 0;
  if (--configStarts != 0) return 1;
  if (std::exchange(holdsStore, false)) CfgExit();
  v2k_i18n_exit();
  return OVP_Cleanup();
}

int32_t UpdateConfig() { return 1; }

int32_t SaveConfig() { return 1; }

int32_t GetParam(const char* key, void* buffer, uint32_t size) {
  return GetParamWithFlags(key, buffer, size, PARAM_ENCODING_LOCAL);
}

int32_t GetParamWithFlags(const char* key, void* buffer, uint32_t size, ParamEncoding encoding) {
  const Lock lock{theStore.lock};
  InitConfig();
  const std::optional<Parameter> parameter = findParameter(key);
  if (!parameter || buffer == nullptr) return PARAM_NOT_READ;
  return parameter->type == CFG_TYPE_UNICODE ? getUnicode(*parameter, buffer, size, encoding)
                                             : getPlain(*parameter, buffer, size);
}

int32_t SetParam(const char* key, const void* value) {
  return SetParamWithFlags(key, value, PARAM_ENCODING_LOCAL);
}

int32_t SetParamWithFlags(const char* key, const void* value, ParamEncoding encoding) {
  const Lock lock{theStore.lock};
  InitConfig();
  uint32_t typeWord = 0;
  if (value == nullptr || CfgReadKey(key, &typeWord, nullptr, nullptr, nullptr) != 0) return 0;
  switch (const uint32_t type = typeWord & CFG_TYPE_MASK) {
    case CFG_TYPE_INTEGER: return setInteger(key, value);
    case CFG_TYPE_UNICODE: return setUnicode(key, value, encoding);
    case CFG_TYPE_STRING:
    case CFG_TYPE_BOOLEAN: return write(key, type, value);
    default: return 0;
  }
}

int32_t SetParamToDefault(const char* key) {
  const Lock lock{theStore.lock};
  InitConfig();
  const std::optional<Parameter> parameter = findParameter(key);
  return parameter && write(key, parameter->type | CFG_AS_DEFAULT, parameter->defaultValue);
}
