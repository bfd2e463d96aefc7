// Callbacks for searches and iterators that write down what they are given.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/library_fixtures.h"
#include "vtx/search.h"

namespace vtx::test {

// For an 8-bit context, records of one name, and values that are strings.
struct SearchRecorder {
  static std::string chars(const void* text) {
    return text != nullptr ? static_cast<const char*>(text) : "-";
  }

  static int32_t note(void* user, std::string event) {
    auto& self = *static_cast<SearchRecorder*>(user);
    const auto answer = self.answers.find(event);
    self.events.push_back(std::move(event));
    return answer != self.answers.end() ? answer->second : 0;
  }

  static int32_t onEntry(ContextHandle /*context*/, const void* entry, void* user) {
    return note(user, chars(*static_cast<const void* const*>(entry)));
  }
  static int32_t onValue(ContextHandle /*context*/, const DCVALUE* value, void* user) {
    return note(user, chars(value->attribute) + "=" + chars(value->value));
  }
  static int32_t onReferral(ContextHandle /*context*/, uint32_t number, const void* dn,
                            void* user) {
    return note(user, std::to_string(number) + " at " + chars(dn));
  }
  static int32_t onPartition(ContextHandle /*context*/, const void* searched, const void* next,
                             uint32_t /*reserved*/, uint32_t count, void* user) {
    return note(user, std::to_string(count) + " in " + chars(searched) + ", next " + chars(next));
  }

  std::string log() const {
    std::string all;
    for (const std::string& event : events) all += (all.empty() ? "" : "; ") + event;
    return all;
  }

  std::vector<std::string> events;
  std::map<std::string, int32_t> answers;  // by event; any other is answered with 0
};

// The count and the entries of a reply for ENTRY_RDN and INFO_VALUES. Entry "A" has the values "A1"
// and "A2" of the attribute "T".
inline Bytes foundEntries(const std::vector<std::u16string>& names) {
  Bytes bytes = Bytes{}.u32(static_cast<uint32_t>(names.size()));
  for (const std::u16string& name : names) {
    bytes.align().string(name).align().words({1, 1, SYNTAX_STRING_2}).string(u"T").align().u32(2);
    bytes.string(name + u"1").align().string(name + u"2");
  }
  return bytes;
}

}  // namespace vtx::test
