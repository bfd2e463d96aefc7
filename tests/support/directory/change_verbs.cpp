// Create, modify and remove, alone or in a transaction. A list that comes in chunks takes effect
// with the last, whole or not at all; a transaction takes effect with its commit, whole or not at
// all.

#include <algorithm>

#include "tests/support/directory/verb_families.h"

namespace vtx::test {
namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFF;
constexpr uint32_t kMoreFollows = 0x1;
constexpr uint32_t kSpecifierVersion = 4;
constexpr uint32_t kSubtreeVersion = 2;
constexpr uint32_t kTransactionVersion = 1;

enum ChangeType : uint32_t {
  RemoveAttribute = 1,
  AddValue = 2,
  RemoveValue = 3,
  OverwriteValue = 5,
  ClearAttribute = 6,
};

struct Change {
  uint32_t type = AddValue;
  std::u16string attribute;
  std::vector<Bytes> values;
};
using Changes = std::vector<Change>;

// A list of changes, or of values when the changes are not typed.
Changes readChanges(Parser& request, bool typed) {
  Changes changes;
  for (uint32_t left = request.align().u32(); left > 0; --left) {
    Change& change = changes.emplace_back();
    if (typed) change.type = request.align().u32();
    change.attribute = request.align().string();
    if (change.type == RemoveAttribute || change.type == ClearAttribute) continue;
    change.values.resize(request.align().u32());
    for (Bytes& value : change.values) value = request.align().counted();
  }
  return changes;
}

// What a create and a modify begin with, and the changes of their earlier chunks.
struct Header {
  explicit Header(VerbCall& call) : version(call.request.u32()), flags(call.request.u32()) {
    const uint32_t handle = version == 0 ? kNoHandle : call.request.u32();
    if (handle != kNoHandle) changes = std::any_cast<Changes>(call.server.takeIteration(handle));
  }

  // Adds this request's list. True when it is the last; otherwise the reply is complete.
  bool collect(VerbCall& call, bool typed) {
    std::ranges::move(readChanges(call.request, typed), std::back_inserter(changes));
    if ((flags & kMoreFollows) == 0) return true;
    call.reply.u32(call.server.keepIteration(changes));
    return false;
  }

  uint32_t version;
  uint32_t flags;
  Changes changes;
};

// There is no schema: an attribute has the syntax that it has elsewhere in the tree.
const Attribute* findNamesake(const Entry& top, std::u16string_view name) {
  const Attribute* found = top.attribute(name);
  for (const Entry& child : top.children) {
    if (found == nullptr) found = findNamesake(child, name);
  }
  return found;
}

void changeValue(std::vector<Bytes>& values, uint32_t type, const Bytes& value) {
  const bool wasThere = std::erase(values, value) > 0;
  if (type == AddValue && wasThere) throw Refusal{ERR_DUPLICATE_VALUE};
  if (type == RemoveValue && !wasThere) throw Refusal{ERR_NO_SUCH_VALUE};
  if (type != RemoveValue) values.push_back(value);
}

std::vector<Attribute> applied(Directory& directory, const Changes& changes,
                               std::vector<Attribute> attributes) {
  Entry draft;
  draft.attributes = std::move(attributes);
  for (const auto& [type, name, values] : changes) {
    Attribute* attribute = draft.attribute(name);
    if (attribute == nullptr) {
      if (type == RemoveAttribute || type == RemoveValue) throw Refusal{ERR_NO_SUCH_ATTRIBUTE};
      const Attribute* namesake = findNamesake(directory.root(), name);
      draft.attributes.push_back({name, namesake != nullptr ? namesake->syntax : kTextSyntax});
      attribute = &draft.attributes.back();
    }
    if (type == RemoveAttribute || type == ClearAttribute) attribute->values.clear();
    for (const Bytes& value : values) changeValue(attribute->values, type, value);
    std::erase_if(draft.attributes, [](const Attribute& each) { return each.values.empty(); });
  }
  return std::move(draft.attributes);
}

std::u16string textOf(const Changes& changes, std::u16string_view attribute, int32_t missing) {
  for (const Change& change : changes) {
    if (sameText(change.attribute, attribute) && !change.values.empty())
      return Parser{Bytes{}.counted(change.values.front())}.string();
  }
  throw Refusal{missing};
}

void create(VerbCall& call) {
  Header header{call};
  const bool bySpecifier = header.version >= kSpecifierVersion;
  Entry& parent =
      bySpecifier ? call.server.entryOf(readSpecifier(call.request).entryID) : call.heldEntry();
  std::u16string rdn = bySpecifier ? u"" : call.request.string();
  if (!header.collect(call, false)) return;

  Changes& values = header.changes;
  if (bySpecifier) rdn = textOf(values, u"", ERR_ILLEGAL_DS_NAME);
  std::erase_if(values, [](const Change& value) { return value.attribute.empty(); });
  call.directory.add(parent, rdn, textOf(values, u"Object Class", ERR_MISSING_MANDATORY),
                     applied(call.directory, values, {}));
}

void modify(VerbCall& call) {
  Header header{call};
  Entry& entry = call.heldEntry();
  if (header.collect(call, true))
    entry.attributes = applied(call.directory, header.changes, entry.attributes);
}

void remove(VerbCall& call) {
  const bool withSubtree = call.request.u32() == kSubtreeVersion;
  Entry& entry = call.heldEntry();
  if (entry.parent == nullptr || (!withSubtree && !entry.children.empty()))
    throw Refusal{ERR_ENTRY_IS_NOT_LEAF};
  call.directory.remove(entry);
}

// One operation of a transaction. Only modify and remove are known here.
struct Operation {
  Verb verb{};
  Path entry;
  Changes changes;
};
using Operations = std::vector<Operation>;

Operation readOperation(Parser& request) {
  request.align();
  Parser record{request.counted()};
  Operation operation{static_cast<Verb>(record.u32())};
  if (operation.verb == Verb::MultiObjectTransaction) return operation;
  if (operation.verb != Verb::ModifyEntry && operation.verb != Verb::RemoveEntry)
    throw Refusal{ERR_UNKNOWN_REQUEST};
  const bool modifies = operation.verb == Verb::ModifyEntry;
  record.u32();  // the version
  if ((record.u32() & kMoreFollows) != 0) throw Refusal{ERR_UNKNOWN_REQUEST};
  if (modifies) record.u32();  // the handle
  operation.entry = readSpecifier(record).path;
  if (modifies) operation.changes = readChanges(record, true);
  return operation;
}

// Checks every operation before the first takes effect.
void commit(Directory& directory, const Operations& operations) {
  std::vector<std::pair<Entry*, std::vector<Attribute>>> changed;
  for (const Operation& operation : operations) {
    Entry& entry = directory.at(operation.entry);
    if (operation.verb == Verb::RemoveEntry && !entry.children.empty())
      throw Refusal{ERR_ENTRY_IS_NOT_LEAF};
    if (operation.verb == Verb::ModifyEntry) {
      auto earlier = std::ranges::find(changed, &entry, &decltype(changed)::value_type::first);
      const std::vector<Attribute>& before =
          earlier != changed.end() ? earlier->second : entry.attributes;
      changed.emplace_back(&entry, applied(directory, operation.changes, before));
    }
  }
  for (auto& [entry, attributes] : changed) entry->attributes = std::move(attributes);
  for (const Operation& operation : operations) {
    if (operation.verb == Verb::RemoveEntry) directory.remove(directory.at(operation.entry));
  }
}

// The reply's first word marks a detailed refusal, which this server never gives.
void transact(VerbCall& call) {
  if (call.request.u32() != kTransactionVersion) throw Refusal{ERR_UNKNOWN_REQUEST};
  call.request.u32();
  const uint32_t handle = call.request.u32();
  Operations operations;
  if (handle != kNoHandle)
    operations = std::any_cast<Operations>(call.server.takeIteration(handle));
  bool committed = false;
  for (uint32_t left = call.request.u32(); left > 0 && !committed; --left) {
    Operation operation = readOperation(call.request);
    committed = operation.verb == Verb::MultiObjectTransaction;
    if (!committed) operations.push_back(std::move(operation));
  }
  if (committed) {
    commit(call.directory, operations);
    call.reply.words({0, kNoHandle, 0});
  } else {
    call.reply.words({0, call.server.keepIteration(std::move(operations)), 0});
  }
}

}  // namespace

void addChangeVerbs(Directory& directory) {
  directory.on(Verb::AddEntry, create);
  directory.on(Verb::ModifyEntry, modify);
  directory.on(Verb::RemoveEntry, remove);
  directory.on(Verb::MultiObjectTransaction, transact);
}

}  // namespace vtx::test
