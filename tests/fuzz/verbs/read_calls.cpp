// The replies of the reading verbs: reads and lists.
#include <array>
#include <memory>

#include "tests/fuzz/verbs/harness.h"
#include "vtx/list.h"
#include "vtx/read.h"

namespace vtx::fuzz {
namespace {

// Enough for a few records and their names; the replies may ask for more.
constexpr uint32_t kBufferSize = 512;
// A continued read that goes on longer than this has been checked enough.
constexpr int kMaxParts = 8;
constexpr uint32_t kEntryFields = ENTRY_RETURNED_FIELDS | ENTRY_FLAGS | ENTRY_TIME_STAMP_1 |
                                  ENTRY_CLASS_1 | ENTRY_RDN | ENTRY_DN | ENTRY_OPTIONAL_NUMBER_1 |
                                  ENTRY_OPTIONAL_DN_1;

// Calls `part` with a buffer of exactly kBufferSize bytes until it stores nothing or fails, and
// checks each record that a successful part stores.
template <class Part, class Check>
void inParts(Part part, Check check) {
  for (int i = 0; i < kMaxParts; ++i) {
    const auto buffer = std::make_unique<uint64_t[]>(kBufferSize / sizeof(uint64_t));
    uint32_t count = 0;
    const int32_t result = part(kBufferSize, buffer.get(), &count);
    if (result != 0 && count != 0) fail("a failed part has a count");
    if (result != 0 || count == 0) return;
    check(areaOf(buffer.get(), kBufferSize), count);
  }
}

void checkValues(const Context& context, Area area, uint32_t count) {
  if (count > area.size() / sizeof(DCVALUE)) fail("more records than room");
  const auto* values = reinterpret_cast<const DCVALUE*>(area.data());
  for (uint32_t i = 0; i < count; ++i) lookAtValue(context, values[i], area);
}

template <uint32_t infoType>
void readToCB(const Context& context) {
  const std::array<const void*, 3> names{context.text(u"CN"), context.text(u"Member"), nullptr};
  const DCReadFilter filter{1, names.data(), context.text(u"CN=Admin.O=Org"), {}};
  DDCReadToCB(
      context, &filter, infoType, 256,
      [](ContextHandle, const DCVALUE* value, void* user) {
        lookAtValue(*static_cast<const Context*>(user), *value);
        return 0;
      },
      const_cast<Context*>(&context));
}

template <uint32_t infoType>
void readToBuffer(const Context& context) {
  inParts(
      [&](uint32_t size, void* buffer, uint32_t* count) {
        return DDCReadToBuffer(context, nullptr, infoType, size, size, buffer, count);
      },
      [&](Area area, uint32_t count) { checkValues(context, area, count); });
}

void listToCB(const Context& context) {
  const DCListFilter filter{{1, 0, 1, 0}, context.text(u"User"), context.text(u"CN=A*"), {}};
  DDCListToCB(
      context, &filter, kEntryFields,
      [](ContextHandle, const void* entry, void* user) {
        lookAtEntry(*static_cast<const Context*>(user), entry, kEntryFields);
        return 0;
      },
      const_cast<Context*>(&context));
}

void listToBuffer(const Context& context) {
  inParts(
      [&](uint32_t size, void* buffer, uint32_t* count) {
        return DDCListToBuffer(context, nullptr, kEntryFields, size, buffer, count);
      },
      [&](Area area, uint32_t count) {
        const uint8_t* record = area.data();
        for (uint32_t i = 0; i < count; ++i) {
          const size_t size = lookAtEntry(context, record, kEntryFields, area);
          record += (size + alignof(void*) - 1) & ~(alignof(void*) - 1);
        }
      });
}

constexpr VerbCall kCalls[] = {
    {"DDCReadToCB names", readToCB<INFO_NAMES>},
    {"DDCReadToCB values", readToCB<INFO_VALUES>},
    {"DDCReadToCB values for a DN", readToCB<INFO_VALUES_FOR_DN>},
    {"DDCReadToCB stamped values", readToCB<INFO_STAMPED_VALUES>},
    {"DDCReadToCB value stamps", readToCB<INFO_VALUE_STAMPS>},
    {"DDCReadToBuffer names", readToBuffer<INFO_NAMES>},
    {"DDCReadToBuffer values", readToBuffer<INFO_VALUES>},
    {"DDCReadToBuffer stamped values", readToBuffer<INFO_STAMPED_VALUES>},
    {"DDCReadToBuffer value stamps", readToBuffer<INFO_VALUE_STAMPS>},
    {"DDCListToCB", listToCB},
    {"DDCListToBuffer", listToBuffer},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
