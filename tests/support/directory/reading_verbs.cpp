// Listing an entry's subordinates and reading its attributes.
#include "tests/support/directory/attributes.h"
#include "tests/support/directory/entry_info.h"
#include "tests/support/directory/verb_families.h"
#include "vtx/read.h"

namespace vtx::test {
namespace {

constexpr uint32_t kTypeless = 0x1;  // flags of a list request
constexpr uint32_t kTuned = 0x80;

// An attribute with more values goes on under a new header, so that a page can end within it.
constexpr size_t kValuesPerHeader = 16;

// Types count only when the pattern has one.
bool isListed(const Entry& entry, const std::u16string& pattern, const std::u16string& className) {
  const bool typed = withoutType(pattern) != pattern;
  return (pattern.empty() || matchesPattern(typed ? entry.rdn : withoutType(entry.rdn), pattern)) &&
         (className.empty() || sameText(entry.className, className));
}

void list(VerbCall& call) {
  call.request.u32();  // the version
  const uint32_t flags = call.request.u32();
  const NameForm form{.typeless = (flags & kTypeless) != 0, .tuned = (flags & kTuned) != 0};
  const uint32_t iteration = call.request.u32();
  const Entry& parent = call.heldEntry();
  const uint32_t mask = call.request.u32();
  const std::u16string pattern = call.request.string();
  const std::u16string className = call.request.align().string();

  replyWithPage(call, {}, resultsOf(call, iteration, [&] {
                  Results entries;
                  for (const Entry& child : parent.children) {
                    if (!isListed(child, pattern, className)) continue;
                    writeEntryInfo(entries.emplace_back(), call.server, child, mask, form);
                  }
                  return entries;
                }));
}

void addPieces(Results& pieces, uint32_t infoType, const Entry& entry, const Attribute& attribute) {
  Attribute piece{attribute.name, attribute.syntax};
  for (const Bytes& value : attribute.values) {
    piece.values.push_back(value);
    const bool full = infoType != INFO_NAMES && piece.values.size() == kValuesPerHeader;
    if (full || &value == &attribute.values.back()) {
      writeAttribute(pieces.emplace_back(), infoType, entry, piece);
      piece.values.clear();
    }
  }
}

// An entry that has none of the attributes that were named is ERR_NO_SUCH_ATTRIBUTE.
void read(VerbCall& call) {
  if (const uint32_t version = call.request.u32(); version > 0) call.request.u32();  // the flags
  const uint32_t iteration = call.request.u32();
  const Entry& entry = call.heldEntry();
  const uint32_t infoType = call.request.u32();
  const Selection selection = readSelection(call.request);

  replyWithPage(call, Bytes{}.u32(infoType), resultsOf(call, iteration, [&] {
                  Results pieces;
                  for (const Attribute& attribute : selectAttributes(entry, selection)) {
                    addPieces(pieces, infoType, entry, attribute);
                  }
                  if (pieces.empty() && selection) throw Refusal{ERR_NO_SUCH_ATTRIBUTE};
                  return pieces;
                }));
}

}  // namespace

void addReadingVerbs(Directory& directory) {
  directory.on(Verb::List, list);
  directory.on(Verb::Read, read);
}

}  // namespace vtx::test
