// The replies of searches and iterators.
#include "tests/fuzz/verbs/harness.h"
#include "vtx/iterator.h"
#include "vtx/memory.h"
#include "vtx/resolve_flags.h"
#include "vtx/search.h"

namespace vtx::fuzz {
namespace {

// The room for one entry's record and for one value.
constexpr uint32_t kSize = 512;
constexpr uint32_t kEntryFields =
    ENTRY_RETURNED_FIELDS | ENTRY_FLAGS | ENTRY_CLASS_1 | ENTRY_DN | ENTRY_OPTIONAL_DN_2;

int32_t onEntry(ContextHandle, const void* entry, void* user) {
  lookAtEntry(*static_cast<const Context*>(user), entry, kEntryFields);
  return 0;
}

int32_t onValue(ContextHandle, const DCVALUE* value, void* user) {
  lookAtValue(*static_cast<const Context*>(user), *value);
  return 0;
}

// A filter of one item, in the context's form.
class Filter {
 public:
  Filter(const Context& context, uint32_t infoType)
      : names_{context.text(u"CN"), context.text(u"Member"), nullptr},
        item_{ITEM_ATTRIBUTE_VALUE_1, SYNTAX_STRING_1, 0, 0, context.text(u"CN"), {},
              context.text(u"A*")},
        selection_{1, names_, 0, {}},
        filter_{SEARCH_SCOPE_CHILDREN, 0,        RESOLVE_READABLE, 0,
                kEntryFields,          infoType, &selection_,      &expression_} {}
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  DCSearchFilter* get() { return &filter_; }

 private:
  const void* names_[3];
  DCVALUE item_;
  DCSearchExp expression_{SEARCH_ITEM, &item_};
  DCAttributeSelection selection_;
  DCSearchFilter filter_;
};

// Follows the referrals of the servers, which this process cannot reach.
template <uint32_t infoType>
void search(const Context& context) {
  Filter filter{context, infoType};
  DDCSearchToCB(
      context, filter.get(), kSize, onEntry, onValue,
      [](ContextHandle, const void* searched, const void* next, uint32_t, uint32_t, void* user) {
        const auto& context = *static_cast<const Context*>(user);
        lookAtText(context, searched);
        lookAtText(context, next);
        return 0;
      },
      const_cast<Context*>(&context));
}

template <uint32_t version, uint32_t infoType>
void partitionSearch(const Context& context) {
  Filter filter{context, infoType};
  uint32_t entries = 0;
  DDCSearchFromPartition(
      context, version, filter.get(), kSize, onEntry, onValue, const_cast<Context*>(&context),
      [](ContextHandle, uint32_t, const void* dn, void* user) {
        lookAtText(*static_cast<const Context*>(user), dn);
        return 0;
      },
      const_cast<Context*>(&context), &entries);
}

// A batch of commands of each kind of result, sent at once.
void iterate(const Context& context) {
  Filter filter{context, INFO_VALUES};
  const DCIterKey keys[] = {{ITER_KEY_ATTRIBUTE, context.text(u"CN")}, {ITER_KEY_RDN, nullptr}};
  DCIter iterator{};
  iterator.context = context;
  iterator.filter = filter.get();
  iterator.argument2 = 5;
  iterator.keyCount = 2;
  iterator.keys = keys;
  iterator.attribute = context.text(u"CN");
  iterator.text = context.text(u"A");
  const auto onResult = [](DCIter* iterator, void*) {
    lookAt(iterator, sizeof *iterator);
    return 0;
  };
  for (const uint32_t command : {ITER_EXPRESSION, ITER_KEYS, ITER_TEXT_1, ITER_GET_TOKEN,
                                 ITER_COMMAND_3, ITER_ENTRIES_2, ITER_RELEASE, ITER_SEND}) {
    if (DDCIteratorToCB(command, &iterator, kSize, onResult, onEntry, onValue,
                        const_cast<Context*>(&context)) != 0)
      break;
  }
  DMFree(iterator.commands);
}

constexpr VerbCall kCalls[] = {
    {"DDCSearchToCB values", search<INFO_VALUES>},
    {"DDCSearchToCB stamped values", search<INFO_STAMPED_VALUES>},
    {"DDCSearchFromPartition 3 names", partitionSearch<3, INFO_NAMES>},
    {"DDCSearchFromPartition 4 values", partitionSearch<4, INFO_VALUES>},
    {"DDCSearchFromPartition 5 stamped values", partitionSearch<5, INFO_STAMPED_VALUES>},
    {"DDCSearchFromPartition 5 value stamps", partitionSearch<5, INFO_VALUE_STAMPS>},
    {"DDCIteratorToCB", iterate},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
