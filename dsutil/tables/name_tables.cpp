#include "dsutil/tables/name_tables.h"

#include <span>

const char* TQO_INTERNAL_VERB_DESC = "TQO Internal Verb";

namespace vtx {
namespace {

constexpr int32_t kTQOInternalVerb = -97;

template <class Row, class Key>
const char* findName(std::span<const Row> table, Key wanted) {
  for (const auto& [key, name] : table) {
    if (key == wanted) return name;
  }
  return nullptr;
}

const char* verbName(uint32_t verb) {
  const char* name = findName(std::span{VerbMsgTable, VerbMsgCount}, verb);
  return name != nullptr ? name
                         : findName(std::span{BinderyVerbMsgTable, BinderyVerbMsgCount}, verb);
}

}  // namespace

const char* errorName(int32_t code) { return findName(std::span{ErrMsgTable, ErrMsgCount}, code); }

const char* eventName(uint32_t event) {
  return findName(std::span{EventMsgTable, EventMsgCount}, event);
}

}  // namespace vtx

using namespace vtx;

const char* BKTaskName(int32_t /*number*/) { return nullptr; }

const char* DSGetVerbDesc(int32_t verb) {
  if (verb == kTQOInternalVerb) return TQO_INTERNAL_VERB_DESC;
  return verb < 0 ? BKTaskName(verb) : verbName(verb);
}
