#include "tests/support/directory/attributes.h"

#include <algorithm>

#include "vtx/context.h"
#include "vtx/read.h"

namespace vtx::test {
namespace {

constexpr uint32_t kInfoKindBits = 0xFFFF;

void writeValue(Bytes& reply, uint32_t kind, const Entry& entry, const Bytes& value) {
  reply.align();
  if (kind == INFO_STAMPED_VALUES || kind == INFO_VALUE_STAMPS) {
    reply.u32(VALUE_SHOWN).raw(entry.creationTime());
  }
  reply.u32(static_cast<uint32_t>(value.size()));
  if (kind != INFO_VALUE_STAMPS) reply.raw(value);
}

}  // namespace

Selection readSelection(Parser& request) {
  const bool all = request.u8() != 0;
  std::vector<std::u16string> names;
  for (uint32_t left = request.align().u32(); left > 0; --left) {
    names.push_back(request.align().string());
  }
  return all ? Selection{} : names;
}

std::vector<Attribute> selectAttributes(const Entry& entry, const Selection& selection) {
  std::vector<Attribute> selected;
  for (const Attribute& attribute : entry.attributes) {
    const auto named = [&](const std::u16string& name) { return sameText(name, attribute.name); };
    if (!attribute.values.empty() && (!selection || std::ranges::any_of(*selection, named))) {
      selected.push_back(attribute);
    }
  }
  return selected;
}

void writeAttribute(Bytes& reply, uint32_t infoType, const Entry& entry,
                    const Attribute& attribute) {
  const uint32_t kind = infoType & kInfoKindBits;
  if (kind == INFO_NAMES) {
    reply.align().string(attribute.name);
    return;
  }
  reply.align().u32(attribute.syntax).string(attribute.name);
  reply.align().u32(static_cast<uint32_t>(attribute.values.size()));
  for (const Bytes& value : attribute.values) writeValue(reply, kind, entry, value);
}

void writeAttributes(Bytes& reply, uint32_t infoType, const Entry& entry,
                     const std::vector<Attribute>& attributes) {
  reply.align().u32(infoType).u32(static_cast<uint32_t>(attributes.size()));
  for (const Attribute& attribute : attributes) writeAttribute(reply, infoType, entry, attribute);
}

Results resultsOf(VerbCall& call, uint32_t iteration, const std::function<Results()>& start) {
  if (iteration == VTX_NO_ITERATION) return start();
  return std::any_cast<Results>(call.server.takeIteration(iteration));
}

void replyWithPage(VerbCall& call, const Bytes& header, Results results) {
  const size_t overhead = header.size() + 2 * sizeof(uint32_t);
  Bytes page;
  uint32_t count = 0;
  for (; !results.empty(); results.pop_front(), ++count) {
    const Bytes& next = results.front().align();
    if (overhead + page.size() + next.size() > call.replyRoom) break;
    page.raw(next);
  }
  if (count == 0 && !results.empty()) throw Refusal{ERR_INSUFFICIENT_BUFFER};
  call.reply.u32(results.empty() ? VTX_NO_ITERATION
                                 : call.server.keepIteration(std::move(results)));
  call.reply.raw(header).u32(count).raw(page);
}

bool matchesPattern(std::u16string_view name, std::u16string_view pattern) {
  const size_t wildcard = pattern.find(u'*');
  if (wildcard == pattern.npos) return sameText(name, pattern);
  if (!sameText(name.substr(0, wildcard), pattern.substr(0, wildcard))) return false;
  for (size_t rest = wildcard; rest <= name.size(); ++rest) {
    if (matchesPattern(name.substr(rest), pattern.substr(wildcard + 1))) return true;
  }
  return false;
}

}  // namespace vtx::test
