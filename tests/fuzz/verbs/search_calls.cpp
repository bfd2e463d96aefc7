// The replies of searches and iterators.
#include <algorithm>
#include <cstddef>
#include <memory>

#include "tests/fuzz/verbs/harness.h"
#include "vtx/errors.h"
#include "vtx/iterator.h"
#include "vtx/memory.h"
#include "vtx/request.h"
#include "vtx/resolve_flags.h"
#include "vtx/search.h"
#include "vtx/search_expression.h"

namespace vtx::fuzz {
namespace {

// The room for one entry's record and for one value.
constexpr uint32_t kSize = 512;
constexpr uint32_t kEntryFields =
    ENTRY_RETURNED_FIELDS | ENTRY_FLAGS | ENTRY_CLASS_1 | ENTRY_DN | ENTRY_OPTIONAL_DN_2;

// Each entry and each value is a result.
int32_t onEntry(ContextHandle, const void* entry, void* user) {
  // Entries and values share one counter: with a `stopAfter` of 2, an entry followed by its first
  // value stops at that value.
  lookAtEntry(Results::of(user).context(), entry, kEntryFields);
  return Results::of(user).next();
}

int32_t onValue(ContextHandle, const DCVALUE* value, void* user) {
  lookAtValue(Results::of(user).context(), *value);
  return Results::of(user).next();
}

// A filter of one item, in the context's form.
class Filter {
 public:
  // The parts point to each other: `filter_` to `selection_` and `expression_`, and these to
  // `names_` and `item_`. The object must therefore stay in place for as long as a call uses the
  // filter, and the texts in it last only for the run.
  Filter(const Context& context, uint32_t infoType)
      : names_{context.text(u"CN"), context.text(u"Member"), nullptr},
        item_{ITEM_ATTRIBUTE_VALUE_1, SYNTAX_STRING_1, 0, 0, context.text(u"CN"), {},
              context.text(u"A*")},
        selection_{1, names_, 0, {}},
        filter_{SEARCH_SCOPE_CHILDREN, 0,        RESOLVE_READABLE, 0,
                kEntryFields,          infoType, &selection_,      &expression_} {}
  // A copy would still point into the object that it was copied from.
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
template <uint32_t infoType, uint32_t stopAfter = 0>
void search(const Context& context) {
  Filter filter{context, infoType};
  Results results{context, stopAfter};
  results.check(DDCSearchToCB(
      context, filter.get(), kSize, onEntry, onValue,
      [](ContextHandle, const void* searched, const void* next, uint32_t, uint32_t, void* user) {
        // Referrals do not go through `next()`, so they neither count towards `stopAfter` nor stop
        // the search.
        const Context& form = Results::of(user).context();
        lookAtDN(form, searched);
        lookAtDN(form, next);
        return 0;
      },
      &results));
}

template <uint32_t version, uint32_t infoType, uint32_t stopAfter = 0>
void partitionSearch(const Context& context) {
  Filter filter{context, infoType};
  uint32_t entries = 0;
  Results results{context, stopAfter};
  // There are two user pointers: the entry and value callbacks get `results`, the partition
  // callback gets the context. The const_cast is there only to fit the void pointer; the callback
  // casts back to const.
  results.check(DDCSearchFromPartition(
      context, version, filter.get(), kSize, onEntry, onValue, &results,
      [](ContextHandle, uint32_t, const void* dn, void* user) {
        lookAtDN(*static_cast<const Context*>(user), dn);
        return 0;
      },
      const_cast<Context*>(&context), &entries));
}

// A callback that is full after every second entry, which the search offers the rest of its page
// and then leaves in the context for the next call.
void searchInInstalments(const Context& context) {
  Filter filter{context, INFO_VALUES};
  DDCSetContextFlags(context, CTX_CONTINUED_SEARCH, 0);
  if (DDCSetContextIterationInfo(context, VTX_SEARCH_VERB, VTX_NO_ITERATION, DMAlloc(8)) != 0)
    return;
  // Results does not fit here: it fails when it is called again after its stop, while this
  // callback is offered more entries after it has said that it is full.
  struct Instalment {
    const Context& context;
    uint32_t entries = 0;
  } instalment{context};
  constexpr int kMaxCalls = 4;
  for (int i = 0; i < kMaxCalls; ++i) {
    const int32_t result = DDCSearchToCB(
        context, filter.get(), kSize,
        [](ContextHandle, const void* entry, void* user) {
          auto& state = *static_cast<Instalment*>(user);
          lookAtEntry(state.context, entry, kEntryFields);
          // The count runs on over the calls: entries 2, 4 and 6 get ERR_INSUFFICIENT_BUFFER,
          // entries 1, 3 and 5 get 0.
          return ++state.entries % 2 == 0 ? ERR_INSUFFICIENT_BUFFER : 0;
        },
        [](ContextHandle, const DCVALUE* value, void* user) {
          lookAtValue(static_cast<Instalment*>(user)->context, *value);
          return 0;
        },
        nullptr, &instalment);
    // Only this result leads to another call; success and other errors end the run. kMaxCalls ends
    // it too, however many entries the replies hold.
    if (result != ERR_INSUFFICIENT_BUFFER) return;
  }
}

// A batch of commands of each kind of result, sent at once.
void iterate(const Context& context) {
  Filter filter{context, INFO_VALUES};
  const DCIterKey keys[] = {{ITER_KEY_ATTRIBUTE, context.text(u"CN")}, {ITER_KEY_RDN, nullptr}};
  // Zeroed, so that fields not set below, `commands` among them, start as null or 0. The one
  // iterator serves all the commands.
  DCIter iterator{};
  iterator.context = context;
  iterator.filter = filter.get();
  iterator.argument2 = 5;
  iterator.keyCount = 2;
  iterator.keys = keys;
  iterator.attribute = context.text(u"CN");
  iterator.text = context.text(u"A");
  const auto onResult = [](DCIter* result, void*) {
    lookAt(result, sizeof *result);
    return 0;
  };
  Results results{context};
  // The order counts: ITER_SEND comes last, after the commands that it is to send. The first
  // failure ends the batch, so no later command is tried after it.
  for (const uint32_t command : {ITER_EXPRESSION, ITER_KEYS, ITER_TEXT_1, ITER_GET_TOKEN,
                                 ITER_COMMAND_3, ITER_ENTRIES_2, ITER_RELEASE, ITER_SEND}) {
    if (DDCIteratorToCB(command, &iterator, kSize, onResult, onEntry, onValue, &results) != 0)
      break;
  }
  // Reached after a failure as well as after the last command, since the block is the caller's to
  // free.
  DMFree(iterator.commands);
}

void lookAtExpression(const Context& context, const DCSearchExp* node) {
  lookAt(node, sizeof *node);
  // `op` tells what `operand` points to, so it decides the cast. An op other than the two named is
  // taken for a list of terms, and its terms are walked in the same way.
  switch (node->op) {
    case SEARCH_ITEM: lookAtValue(context, *static_cast<const DCVALUE*>(node->operand)); return;
    case SEARCH_EXTENSIBLE_MATCH: {
      const auto* match = static_cast<const DCExtensibleMatch*>(node->operand);
      lookAt(match, sizeof *match);
      lookAt(match->rule, match->ruleLength);
      lookAtValue(context, *match->item);
      return;
    }
    default: {
      const auto* terms = static_cast<const DCSearchSubExp*>(node->operand);
      // The size follows from the count: with 3 terms and 8-byte pointers it is the part before
      // `terms` plus 24 bytes. The array is read whole before a pointer in it is followed.
      lookAt(terms, offsetof(DCSearchSubExp, terms) + sizeof(void*) * terms->count);
      for (uint32_t i = 0; i < terms->count; ++i) lookAtExpression(context, terms->terms[i]);
    }
  }
}

// An expression that a server sends, decoded on its own. The decoder asks the server for the
// syntax of each attribute that it meets.
void decodeExpression(const Context& context) {
  constexpr uint32_t kRoom = 4096;
  const auto reply = std::make_unique<uint8_t[]>(kRoom);
  uint32_t length = 0;
  if (DDCRequest(context, VTX_SEARCH_VERB, 0, nullptr, kRoom, &length, reply.get()) != 0) return;
  // A copy of exactly `length` bytes makes the block end where the expression ends. For a length
  // of 20, a read of the byte at offset 20 would go unnoticed in `reply` but is out of bounds
  // here.
  const auto received = std::make_unique<uint8_t[]>(length);
  std::copy_n(reply.get(), length, received.get());
  const uint8_t* cursor = received.get();
  DCSearchExp* tree = nullptr;
  if (DDCWGetSearchExp(context, &cursor, cursor + length, &tree) == 0) {
    // Success must give a tree and leave the cursor no further than the end; the cursor may stop
    // short of it.
    if (tree == nullptr || cursor > received.get() + length) fail("a decoded expression is not");
    lookAtExpression(context, tree);
  } else if (tree != nullptr) {
    fail("a tree after an error");
  }
  // Comes after the walk, which still needs the nodes. After an error this gets null, as `fail`
  // does not return.
  DDCWFreeSearchExp(tree);
}

constexpr VerbCall kCalls[] = {
    {"DDCSearchToCB values", search<INFO_VALUES>},
    {"DDCSearchToCB stamped values", search<INFO_STAMPED_VALUES>},
    {"DDCSearchFromPartition 3 names", partitionSearch<3, INFO_NAMES>},
    {"DDCSearchFromPartition 4 values", partitionSearch<4, INFO_VALUES>},
    {"DDCSearchFromPartition 5 stamped values", partitionSearch<5, INFO_STAMPED_VALUES>},
    {"DDCSearchFromPartition 5 value stamps", partitionSearch<5, INFO_VALUE_STAMPS>},
    {"DDCIteratorToCB", iterate},
    {"DDCSearchToCB in instalments", searchInInstalments},
    {"DDCWGetSearchExp", decodeExpression},
    {"DDCSearchToCB stopped by its callback", search<INFO_VALUES, 2>},
    {"DDCSearchFromPartition stopped by its callback", partitionSearch<5, INFO_VALUES, 3>},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
