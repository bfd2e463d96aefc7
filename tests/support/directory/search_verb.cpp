// Searching one partition. The first page refers to the partitions within the scope, whoever holds
// them. Any scope other than the entry and its children is the whole subtree.
//
// SEARCH_TERMS_1 matches when all of its terms do, SEARCH_TERMS_2 when any does, and
// SEARCH_ONE_TERM when its term does not. ITEM_ATTRIBUTE asks whether the entry has the attribute,
// and ITEM_ATTRIBUTE_VALUE_1 whether it has that very value. Nothing else is implemented.
#include <algorithm>

#include "tests/support/directory/attributes.h"
#include "tests/support/directory/entry_info.h"
#include "tests/support/directory/verb_families.h"
#include "vtx/search.h"

namespace vtx::test {
namespace {

constexpr uint32_t kTypeless = 0x1;  // flags of a request
constexpr uint32_t kTuned = 0x8;

using Test = std::function<bool(const Entry&)>;

Test readItem(Parser& request) {
  const uint32_t type = request.u32();
  if (type != ITEM_ATTRIBUTE && type != ITEM_ATTRIBUTE_VALUE_1) throw Refusal{ERR_NOT_IMPLEMENTED};
  const std::u16string name = request.string();
  const Bytes value = type == ITEM_ATTRIBUTE ? Bytes{} : request.align().counted();
  return [=](const Entry& entry) {
    const Attribute* attribute = entry.attribute(name);
    return attribute != nullptr &&
           (type == ITEM_ATTRIBUTE || std::ranges::count(attribute->values, value) > 0);
  };
}

Test readExpression(Parser& request) {
  const uint32_t op = request.align().u32();
  if (op == SEARCH_ITEM) return readItem(request);
  if (op == SEARCH_ONE_TERM) return std::not_fn(readExpression(request));
  if (op != SEARCH_TERMS_1 && op != SEARCH_TERMS_2) throw Refusal{ERR_NOT_IMPLEMENTED};

  std::vector<Test> terms(request.u32());
  for (Test& term : terms) term = readExpression(request);
  return [=](const Entry& entry) {
    const auto matches = [&](const Test& term) { return term(entry); };
    return op == SEARCH_TERMS_1 ? std::ranges::all_of(terms, matches)
                                : std::ranges::any_of(terms, matches);
  };
}

class Search {
 public:
  explicit Search(VerbCall& call) : call_(call) {
    Parser& request = call.request;
    const uint32_t version = request.u32();
    const uint32_t flags = request.u32();
    form_ = {.typeless = (flags & kTypeless) != 0, .tuned = (flags & kTuned) != 0};
    iteration_ = request.u32();
    base_ = &call.heldEntry();
    scope_ = request.u32();
    request.u32();  // the filter's number
    infoType_ = request.u32();
    if (version >= 3) mask_ = request.u32();
    if (version >= 4) request.raw(sizeof(TIMESTAMP));
    selection_ = readSelection(request);
    matches_ = readExpression(request);
  }

  void reply() {
    Results entries = resultsOf(call_, iteration_, [this] {
      if (scope_ != SEARCH_SCOPE_CHILDREN) consider(*base_);
      if (scope_ != SEARCH_SCOPE_ENTRY) considerChildren(*base_);
      return std::move(found_);
    });
    const Bytes tail = Bytes{}.words({0, referralCount_}).raw(referrals_);
    call_.replyRoom -= std::min(call_.replyRoom, static_cast<uint32_t>(tail.size()));
    replyWithPage(call_, Bytes{}.words({0, infoType_, 0}), std::move(entries));
    call_.reply.raw(tail);
  }

 private:
  void consider(const Entry& entry) {
    if (!matches_(entry)) return;
    Bytes& result = found_.emplace_back();
    writeEntryInfo(result, call_.server, entry, mask_, form_);
    writeAttributes(result, infoType_, entry, selectAttributes(entry, selection_));
  }

  void considerChildren(const Entry& parent) {
    for (const Entry& child : parent.children) {
      if (!child.replicas.empty()) {
        ++referralCount_;
        writeName(referrals_.align().u32(0), child, form_);
        continue;
      }
      consider(child);
      if (scope_ != SEARCH_SCOPE_CHILDREN) considerChildren(child);
    }
  }

  VerbCall& call_;
  NameForm form_;
  uint32_t iteration_ = 0;
  const Entry* base_ = nullptr;
  uint32_t scope_ = 0;
  uint32_t infoType_ = 0;
  uint32_t mask_ = ENTRY_DN;
  Selection selection_;
  Test matches_;

  Results found_;
  uint32_t referralCount_ = 0;
  Bytes referrals_;
};

}  // namespace

void addSearchVerb(Directory& directory) {
  directory.on(Verb::Search, [](VerbCall& call) { Search{call}.reply(); });
}

}  // namespace vtx::test
