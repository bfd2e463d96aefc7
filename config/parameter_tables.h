// Every known parameter with its type and default. The library reads a few of them; the rest serve
// the directory server and its tools, which share the file.
#pragma once

#include <cstddef>
#include <optional>

#include "config/store/store.h"

constexpr size_t PARAM_TEXT_SIZE = 1024;

// In all rows `length` is 0: the type tells the size.
struct TextParamRow {
  char key[PARAM_TEXT_SIZE];
  CfgValueType type;
  uint32_t length;
  char defaultValue[PARAM_TEXT_SIZE];  // UTF-8 for a Unicode parameter
  const char* description;
};
VTX_PIN_SIZE(TextParamRow, 2060);

struct IntegerParamRow {
  char key[PARAM_TEXT_SIZE];
  CfgValueType type;
  int32_t minimum;
  int32_t maximum;
  uint32_t length;
  int32_t defaultValue;
  const char* description;
};
VTX_PIN_SIZE(IntegerParamRow, 1048);

struct BooleanParamRow {
  char key[PARAM_TEXT_SIZE];
  CfgValueType type;
  uint32_t length;
  uint8_t defaultValue;
  const char* description;
};
VTX_PIN_SIZE(BooleanParamRow, 1040);

// The defaults that name the installation's folders are empty until the store starts.
VTX_API TextParamRow parmTblstring[];
VTX_API const IntegerParamRow parmTblint[];
VTX_API const BooleanParamRow parmTblbool[];
VTX_API const TextParamRow parmTbluni[];

VTX_API const uint32_t num_string_params;
VTX_API const uint32_t num_int_params;
VTX_API const uint32_t num_bool_params;
VTX_API const uint32_t num_uni_params;

// Looks a parameter up by its exact key; OVP_ERR_INVALID_PARAMETER when there is none. Every output
// is optional. For one that is no integer the range is 0 to 0, and given only if both ends are
// asked for.
VTX_API int32_t CfgRetMinMaxDef(const char* key, uint32_t* type, int32_t* minimum, int32_t* maximum,
                                const void** defaultValue);

namespace vtx {

// A row of any of the tables.
struct Parameter {
  const char* key;
  CfgValueType type;
  const void* defaultValue;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

// Counts through strings, integers, booleans and Unicode strings; nothing past the end.
std::optional<Parameter> parameterAt(size_t index);

std::optional<Parameter> findParameter(const char* key);

// Under the store's lock.
void fillFolderDefaults();

}  // namespace vtx
