// vtx.conf: loaded into a fresh store, checked, read back through the parameters that it names and
// every key that it brought, and rewritten.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "config/parameter_tables.h"
#include "config/store/config_file.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/temp_dir.h"
#include "vtx/config.h"
#include "vtx/memory.h"

namespace {

using vtx::fuzz::require;

constexpr int kMaxDepth = 16;

const std::string& configFile() {
  static const vtx::fuzz::InputFolder folder;
  static const std::string path = folder.file("vtx.conf");
  return path;
}

// Reads a key into exactly the room that its value needs, after asking for the size.
void readKey(const char* key) {
  uint32_t typeWord = 0;
  uint32_t size = 0;
  if (CfgReadKey(key, &typeWord, &size, nullptr, nullptr) != 0 || size == 0) return;
  const auto value = std::make_unique<uint8_t[]>(size);
  uint32_t room = size;
  const int32_t result = CfgReadKey(key, &typeWord, &room, value.get(), nullptr);
  require(result != 0 || room <= size);
}

struct Walk {
  std::string prefix;
  int depth;
};

int32_t visit(const char* name, uint32_t typeWord, uint32_t length, const void* value,
              uint32_t /*id*/, uint32_t /*parentID*/, void* user) {
  const auto& walk = *static_cast<const Walk*>(user);
  require(value == nullptr || length > 0 || (typeWord & CFG_TYPE_MASK) == CFG_TYPE_NONE);
  const Walk below{walk.prefix.empty() ? name : walk.prefix + "." + name, walk.depth + 1};
  if ((typeWord & CFG_HAS_CHILDREN) != 0 && below.depth < kMaxDepth) {
    CfgEnumKey(below.prefix.c_str(), visit, const_cast<Walk*>(&below));
  }
  return 0;
}

// Through the parameter API, into a buffer too small for most values and into one of the most
// room that a value of the parameter's type takes, in each encoding of Unicode text.
void getParam(const char* key, CfgValueType type) {
  uint32_t room = sizeof(int32_t);
  if (type == CFG_TYPE_BOOLEAN) room = sizeof(uint8_t);
  if (type == CFG_TYPE_STRING) room = PARAM_TEXT_SIZE;
  if (type == CFG_TYPE_UNICODE) room = (CFG_MAX_UNICODE_LENGTH + 1) * sizeof(char16_t);
  for (const uint32_t size : {std::min<uint32_t>(4, room), room}) {
    for (const ParamEncoding encoding :
         {PARAM_ENCODING_LOCAL, PARAM_ENCODING_UTF8, PARAM_ENCODING_UTF16}) {
      const auto buffer = std::make_unique<char[]>(size);
      const int32_t result = GetParamWithFlags(key, buffer.get(), size, encoding);
      const bool text =
          type == CFG_TYPE_STRING || (type == CFG_TYPE_UNICODE && encoding != PARAM_ENCODING_UTF16);
      if (result > 0 && text) require(std::memchr(buffer.get(), 0, size) != nullptr);
      if (type != CFG_TYPE_UNICODE) break;
    }
  }
}

// Each read of a file that has just changed loads it again, so only the parameters that the file
// names are read, as their types convert the text.
void readEverything(std::string_view file) {
  const auto read = [&](const char* key, CfgValueType type) {
    if (file.find(key) == std::string_view::npos) return;
    readKey(key);
    getParam(key, type);
  };
  for (uint32_t index = 0; index < num_string_params; ++index)
    read(parmTblstring[index].key, CFG_TYPE_STRING);
  for (uint32_t index = 0; index < num_int_params; ++index)
    read(parmTblint[index].key, CFG_TYPE_INTEGER);
  for (uint32_t index = 0; index < num_bool_params; ++index)
    read(parmTblbool[index].key, CFG_TYPE_BOOLEAN);
  for (uint32_t index = 0; index < num_uni_params; ++index)
    read(parmTbluni[index].key, CFG_TYPE_UNICODE);

  Walk root{"", 0};
  CfgEnumKey("", visit, &root);

  if (char* shown = CfgGetParams()) {
    require(std::memchr(shown, 0, CFG_DUMP_SIZE) != nullptr);
    DMFree(shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  setenv("VTX_CONF", configFile().c_str(), 1);
  return DSUtilInit(nullptr);
}

// Changes a value, which rewrites its line in place. A file without repeated keys then says the new
// value wherever that line was.
template <class Value>
void change(const char* key, CfgValueType type, const Value& value, bool checked) {
  const uint32_t length = type == CFG_TYPE_INTEGER ? sizeof value : 0;
  if (CfgWriteKey(key, type, length, &value, nullptr) != 0 || !checked) return;
  CfgLoadFile(1);
  Value stored{};
  uint32_t size = sizeof stored;
  require(CfgReadKey(key, nullptr, &size, &stored, nullptr) == 0 && stored == value);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vtx::fuzz::writeInput(configFile(), data, size);
  require(CfgInit(nullptr, 0) == 0);
  const bool valid = ParseCfgFile() == 0;
  readEverything({reinterpret_cast<const char*>(data), size});

  change("v2k.server.tcp-port", CFG_TYPE_INTEGER, int32_t{1524}, valid);
  change("v2k.vtx.preferred-server", CFG_TYPE_STRING, std::array<char, 9>{"10.9.8.7"}, valid);

  // With nothing changed since, a second rewrite leaves the file as the first made it.
  if (CfgRewriteFile() == 0) {
    const std::string rewritten = vtx::test::readFile(configFile());
    require(CfgRewriteFile() == 0 && vtx::test::readFile(configFile()) == rewritten);
  }
  // GetParam starts the configuration for good; this undoes that as well.
  while (EndConfig() == 1) {
  }
  require(CfgExit() == 0);
  return 0;
}
