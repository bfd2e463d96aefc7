// The replies of the reading verbs: reads, references and lists.
#include <array>
#include <memory>

#include "tests/fuzz/verbs/harness.h"
#include "vtx/caller_form.h"
#include "vtx/list.h"
#include "vtx/read.h"
#include "vtx/resolve_flags.h"

namespace vtx::fuzz {
namespace {

// Enough for a few records and their names; the replies may ask for more.
constexpr uint32_t kBufferSize = 512;
// The same mask goes into the requests and into the checks. It decides which fields a record
// holds, so a different mask in either place would make the checks misread records.
constexpr uint32_t kEntryFields = ENTRY_RETURNED_FIELDS | ENTRY_FLAGS | ENTRY_TIME_STAMP_1 |
                                  ENTRY_CLASS_1 | ENTRY_RDN | ENTRY_DN | ENTRY_OPTIONAL_NUMBER_1 |
                                  ENTRY_OPTIONAL_DN_1;

// Rounds up to the alignment of a pointer, where the next record starts. With 8-byte pointers 13
// becomes (13 + 7) & ~7 = 16, and 16 stays 16.
constexpr size_t alignedUp(size_t size) {
  return (size + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

void checkValues(const Context& context, Area area, uint32_t count) {
  // Dividing the room keeps a huge count from overflowing a product, and the check has to come
  // before the loop indexes by that count.
  if (count > area.size() / sizeof(DCVALUE)) fail("more records than room");
  const auto* values = reinterpret_cast<const DCVALUE*>(area.data());
  for (uint32_t i = 0; i < count; ++i) lookAtValue(context, values[i], area);
}

// Records differ in size, so they cannot be indexed: the place of one is known only from the
// checked size of the one before. The count has no check of its own; `area` goes along with each
// record instead.
void checkEntries(const Context& context, uint32_t mask, Area area, uint32_t count) {
  const uint8_t* record = area.data();
  for (uint32_t i = 0; i < count; ++i)
    record += alignedUp(lookAtEntry(context, record, mask, area));
}

// Each entry's record, then the records of its values, which point to it.
void checkReferenceValues(const Context& context, uint32_t mask, Area area, uint32_t count) {
  const uint8_t* record = area.data();
  // `count` is of value records alone; entry records come on top. With a count of 3, for an entry
  // with two values and then one with a single value, the inner loop stops at count 1 on the
  // second entry's record. The next round takes that record as an entry, and its value brings the
  // count to 0.
  while (count > 0) {
    const uint8_t* entry = record;
    record += alignedUp(lookAtEntry(context, entry, mask, area));
    uint32_t values = 0;
    for (; count > 0; --count, ++values, record += sizeof(DCReferenceValue)) {
      // What follows may be the next entry's record instead of a value, so the room is tested
      // before the `entry` pointer is read. Too little room ends this entry's values.
      if (!area.empty() && record + sizeof(DCReferenceValue) > area.data() + area.size()) break;
      const auto* value = reinterpret_cast<const DCReferenceValue*>(record);
      if (value->entry != entry) break;
      lookAtValue(context, value->value, area);
    }
    // Without a value the count would not go down, so failing here also keeps the outer loop from
    // going on without progress.
    if (values == 0) fail("an entry without values");
  }
}

template <uint32_t infoType, uint32_t stopAfter = 0>
void readToCB(const Context& context) {
  const std::array<const void*, 3> names{context.text(u"CN"), context.text(u"Member"), nullptr};
  const DCReadFilter filter{1, names.data(), context.text(u"CN=Admin.O=Org"), {}};
  Results results{context, stopAfter};
  // With a `stopAfter` of 2 the first value gets 0 and the second kStopped; a third callback
  // fails, and so does a call that then returns anything but kStopped. The lambda captures
  // nothing, so the context reaches it through `user`.
  results.check(DDCReadToCB(
      context, &filter, infoType, 256,
      [](ContextHandle, const DCVALUE* value, void* user) {
        lookAtValue(Results::of(user).context(), *value);
        return Results::of(user).next();
      },
      &results));
}

template <uint32_t infoType>
void readToBuffer(const Context& context) {
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCReadToBuffer(context, nullptr, infoType, kBufferSize, kBufferSize, buffer, count);
      },
      [&](Area area, uint32_t count) { checkValues(context, area, count); });
}

// With attribute names the references carry values; without, entries alone.
template <bool withNames, uint32_t stopAfter = 0>
void referencesToCB(const Context& context) {
  const std::array<const void*, 2> names{context.text(u"Member"), nullptr};
  const DCReferenceFilter filter{0, INFO_VALUES, kEntryFields,
                                 0, 0,           withNames ? names.data() : nullptr};
  Results results{context, stopAfter};
  results.check(DDCReadReferenceToCB(
      context, &filter, 256,
      [](ContextHandle, const void* entry, const DCVALUE* value, void* user) {
        const Context& form = Results::of(user).context();
        lookAtEntry(form, entry, kEntryFields);
        if (value != nullptr) lookAtValue(form, *value);
        return Results::of(user).next();
      },
      &results));
}

template <bool withNames>
void referencesToBuffer(const Context& context) {
  const std::array<const void*, 2> names{context.text(u"Member"), nullptr};
  const DCReferenceFilter filter{
      1, INFO_STAMPED_VALUES, kEntryFields, 0, 0, withNames ? names.data() : nullptr};
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCReadReferenceToBuffer(context, &filter, kBufferSize, kBufferSize, buffer, count);
      },
      [&](Area area, uint32_t count) {
        // The count means different things: with names it is of value records, which stand among
        // the entry records; without names it is of the entry records themselves.
        withNames ? checkReferenceValues(context, kEntryFields, area, count)
                  : checkEntries(context, kEntryFields, area, count);
      });
}

template <uint32_t stopAfter = 0>
void listToCB(const Context& context) {
  const DCListFilter filter{{1, 0, 1, 0}, context.text(u"User"), context.text(u"CN=A*"), {}};
  Results results{context, stopAfter};
  results.check(DDCListToCB(
      context, &filter, kEntryFields,
      [](ContextHandle, const void* entry, void* user) {
        lookAtEntry(Results::of(user).context(), entry, kEntryFields);
        return Results::of(user).next();
      },
      &results));
}

void listToBuffer(const Context& context) {
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCListToBuffer(context, nullptr, kEntryFields, kBufferSize, buffer, count);
      },
      [&](Area area, uint32_t count) { checkEntries(context, kEntryFields, area, count); });
}

// A context keeps the place of one continued read: each call here ends the one before.
void interleavedParts(const Context& context) {
  const auto buffer = std::make_unique<uint64_t[]>(kBufferSize / sizeof(uint64_t));
  const Area area = areaOf(buffer.get(), kBufferSize);
  // The second round matters: its read follows a list, so both a list after a read and a read
  // after a list are tried.
  for (int round = 0; round < 2; ++round) {
    uint32_t count = 0;
    if (DDCReadToBuffer(context, nullptr, INFO_VALUES, kBufferSize, kBufferSize, buffer.get(),
                        &count) == 0)
      checkValues(context, area, count);
    if (DDCListToBuffer(context, nullptr, kEntryFields, kBufferSize, buffer.get(), &count) == 0)
      checkEntries(context, kEntryFields, area, count);
  }
}

// A last RDN without a wildcard makes the call ask about the entry before it settles on a base.
void baseAndPattern(const Context& context) {
  // The pattern's room depends on the form of the context. The block has just that size, so that
  // text written past it is seen by the address sanitizer.
  const size_t size = context.unicode() ? VTX_RDN_SIZE : VTX_LOCAL_RDN_SIZE;
  const auto pattern = std::make_unique<uint8_t[]>(size);
  if (DDCResolveBaseAndPattern(context, RESOLVE_READABLE, context.text(u"\\FUZZ\\Org\\Users"),
                               pattern.get()) == 0)
    lookAtText(context, pattern.get(), areaOf(pattern.get(), size));
}

// The input's selector picks by position, so the order is part of the meaning of saved inputs.
// With these 20 entries selector 7 runs entry 3, the stamped values, in UTF-16, and selector 40
// wraps round to entry 0 in 8-bit text. Inserting or removing an entry makes saved inputs run
// other calls.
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
    {"DDCListToCB", listToCB<>},
    {"DDCListToBuffer", listToBuffer},
    {"DDCReadReferenceToCB entries", referencesToCB<false>},
    {"DDCReadReferenceToCB values", referencesToCB<true>},
    {"DDCReadReferenceToBuffer entries", referencesToBuffer<false>},
    {"DDCReadReferenceToBuffer values", referencesToBuffer<true>},
    {"DDCResolveBaseAndPattern", baseAndPattern},
    {"DDCReadToBuffer and DDCListToBuffer in turn", interleavedParts},
    {"DDCReadToCB stopped by its callback", readToCB<INFO_STAMPED_VALUES, 2>},
    {"DDCListToCB stopped by its callback", listToCB<2>},
    {"DDCReadReferenceToCB stopped by its callback", referencesToCB<true, 2>},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
