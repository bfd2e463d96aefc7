// A search expression on the wire, as a caller holds it or a search reply carries it. Values are
// read in the syntax that the schema gives their attribute; the server answers every lookup.
//
// Input: the syntaxes of the first four lookups (the last stands for all later ones), a byte of
// options, and then the expression's bytes.
#include "vtx/search_expression.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "dclient/ops/search/expression_decoder.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/started_library.h"
#include "vtx/memory.h"

namespace vtx::test {
namespace {

enum Option : uint8_t {
  OPTION_UNICODE = 0x01,
  OPTION_TRANSLATED_SCHEMA_NAMES = 0x02,
  // The two bits above these say which part is decoded.
  OPTION_PART_SHIFT = 2,
};

enum class Part : uint8_t { Expression, Terms, Item, Match };

constexpr uint32_t kSyntaxCount = 28;

// What the server's schema says of every attribute: the syntax that the input gives for the
// lookup.
class Schema {
 public:
  void set(const uint8_t* syntaxes) {
    for (size_t i = 0; i < syntaxes_.size(); ++i) syntaxes_[i] = syntaxes[i] % kSyntaxCount;
    lookups_ = 0;
  }

  VerbReply answer(const VerbRequest& request) {
    if (request.verb != Verb::ReadAttrDef) return refusal(kUnscripted);
    const size_t lookup = std::min<size_t>(lookups_++, syntaxes_.size() - 1);
    return {Bytes{}
                .words({VTX_NO_ITERATION, 1, 1})
                .string(u"Name")
                .align()
                .words({0x11, syntaxes_[lookup], 2, 64, 0})};
  }

 private:
  std::array<std::atomic<uint32_t>, 4> syntaxes_{};
  std::atomic<size_t> lookups_ = 0;
};

struct Setup {
  StartedLibrary library;
  ScriptedServer server{{}, {.record = false}};
  Schema schema;
  ContextHandle context = library.connectedContext(server);

  Setup() {
    server.otherwise([this](auto&, const VerbRequest& request) { return schema.answer(request); });
  }
};

// A decoded part goes into a node of its own, so that one call frees it.
template <class T>
void freeAsOperand(uint32_t op, T* part) {
  if (part == nullptr) return;
  auto* node = static_cast<DCSearchExp*>(DMAlloc(sizeof(DCSearchExp)));
  if (node == nullptr) __builtin_trap();
  *node = {op, part};
  DCWFreeSearchExp(node);
}

// A tree that decoded must encode again: the encoder takes every operator and item type that the
// decoder gives. What it writes is not compared, for values may come back in another form.
void encode(ContextHandle context, const DCSearchExp* expression, size_t room) {
  Bytes encoded(room);
  uint8_t* cursor = encoded.data();
  DDCWPutSearchExp(context, 0, &cursor, encoded.data() + encoded.size(), expression);
  fuzz::require(cursor >= encoded.data() && cursor <= encoded.data() + encoded.size());
}

}  // namespace
}  // namespace vtx::test

using namespace vtx;
using namespace vtx::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = fuzz::lasting<Setup>();
  if (size <= 5) return 0;
  setup.schema.set(data);
  const uint8_t options = data[4];
  const ContextHandle context = setup.context;
  DDCSetContextFlags(context, (options & OPTION_UNICODE) != 0 ? CTX_UNICODE : 0,
                     (options & OPTION_UNICODE) != 0 ? 0 : CTX_UNICODE);
  const uint32_t translated =
      (options & OPTION_TRANSLATED_SCHEMA_NAMES) != 0 ? CTXE_TRANSLATE_SCHEMA_NAMES : 0;
  DDCSetContextFlagSet(context, CTX_SET_EXTENDED, translated,
                       CTXE_TRANSLATE_SCHEMA_NAMES & ~translated);

  // Exactly the expression's bytes, so that a read beyond them shows.
  const Bytes bytes(data + 5, size - 5);
  const uint8_t* const start = bytes.data();
  const uint8_t* const end = start + bytes.size();
  const uint8_t* cursor = start;
  int32_t result = 0;
  switch (static_cast<Part>((options >> OPTION_PART_SHIFT) % 4)) {
    case Part::Expression: {
      DCSearchExp* expression = nullptr;
      result = DCWGetSearchExp(context, &cursor, end, &expression);
      fuzz::require((result == 0) == (expression != nullptr));
      if (expression != nullptr) encode(context, expression, 2 * bytes.size() + 64);
      DCWFreeSearchExp(expression);
      break;
    }
    case Part::Terms: {
      DCSearchSubExp* terms = nullptr;
      const uint32_t op = (options & 0x10) != 0 ? SEARCH_ONE_TERM : SEARCH_TERMS_1;
      result = DCWGetSearchSubExp(context, &cursor, end, op, &terms);
      freeAsOperand(op, terms);
      break;
    }
    case Part::Item: {
      DCVALUE* item = nullptr;
      result = DCWGetSearchExpItem(context, &cursor, end, &item);
      freeAsOperand(SEARCH_ITEM, item);
      break;
    }
    case Part::Match: {
      DCExtensibleMatch* match = nullptr;
      result = DCWGetSearchExtMatch(context, &cursor, end, &match);
      freeAsOperand(SEARCH_EXTENSIBLE_MATCH, match);
      break;
    }
  }
  fuzz::require(cursor >= start && cursor <= end && (result == 0 || cursor == start));
  return 0;
}
