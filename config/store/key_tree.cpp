#include "config/store/key_tree.h"

#include "dsutil/bits.h"
#include "dsutil/host/events.h"
#include "dsutil/host/hooks.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

using State = KeyNode::State;

// How a key is reported to the host: this header, the terminated name padded to 4, the value.
struct CfgValueRecord {
  CfgKeyIDs ids;
  uint32_t typeWord;
  uint32_t valueLength;
  uint32_t nameLength;
};

constexpr size_t kMaxRecordSize = sizeof(CfgValueRecord) + 2 * alignUp(kMaxLineLength + 1, 4);

}  // namespace

int32_t KeyTree::createRoot() { return asStoreError(nodes_.push({.state = State::Live})); }

KeyID KeyTree::child(KeyID parent, std::string_view name) const {
  KeyID id = nodes_[parent].firstChild;
  while (id != kRootKey && !sameIgnoringCase(nodes_[id].name.get(), name))
    id = nodes_[id].nextSibling;
  return id;
}

bool KeyTree::hasLiveChild(KeyID id) const {
  id = nodes_[id].firstChild;
  while (id != kRootKey && !nodes_[id].isLive()) id = nodes_[id].nextSibling;
  return id != kRootKey;
}

std::optional<KeyID> KeyTree::find(const KeyPath& path) const {
  KeyID id = kRootKey;
  for (std::string_view rest = path.text(); !rest.empty();) {
    id = child(id, takeField(rest, KeyPath::kSeparator));
    if (id == kRootKey || nodes_[id].state == State::Reserved) return std::nullopt;
  }
  return id;
}

KeyID KeyTree::next(KeyID id) const {
  if (nodes_[id].firstChild != kRootKey) return nodes_[id].firstChild;
  while (id != kRootKey && nodes_[id].nextSibling == kRootKey) id = nodes_[id].parent;
  return nodes_[id].nextSibling;
}

bool KeyTree::isWithin(KeyID id, KeyID top) const {
  while (id > top) id = nodes_[id].parent;
  return id == top;
}

// It fits, being as long as the KeyPath that added the key.
std::string_view KeyTree::fullKey(KeyID id, KeyText& text) const {
  size_t start = text.size();
  const auto prepend = [&](std::string_view piece) {
    start -= piece.size();
    piece.copy(&text[start], piece.size());
  };
  for (; id != kRootKey; id = nodes_[id].parent) {
    if (start != text.size()) prepend(KeyPath::kSeparator);
    prepend(nodes_[id].name.get());
  }
  return {text.data() + start, text.size() - start};
}

uint32_t KeyTree::typeWord(KeyID id) const {
  return nodes_[id].value().type() | bitsIf(!nodes_[id].isLive(), CFG_DELETED) |
         bitsIf(hasLiveChild(id), CFG_HAS_CHILDREN);
}

int32_t KeyTree::reserve(const KeyPath& path, KeyID& id) {
  if (path.isRoot()) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  id = kRootKey;
  for (std::string_view rest = path.text(); !rest.empty();) {
    const std::string_view name = takeField(rest, KeyPath::kSeparator);
    if (child(id, name) == kRootKey) VTX_TRY(asStoreError(addChild(id, name)));
    id = child(id, name);
  }
  return 0;
}

int32_t KeyTree::addChild(KeyID parent, std::string_view name) {
  KeyNode node{.name = copyText(name), .parent = parent};
  VTX_TRY(allocated(node.name));
  VTX_TRY(nodes_.push(std::move(node)));
  KeyID* link = &nodes_[parent].firstChild;
  while (*link != kRootKey) link = &nodes_[*link].nextSibling;
  *link = size32(nodes_) - 1;
  return 0;
}

void KeyTree::set(KeyID id, KeyValue value) { change(id, std::move(value), false); }

void KeyTree::setDefault(KeyID id, KeyValue value) { change(id, std::move(value), true); }

void KeyTree::change(KeyID id, KeyValue value, bool asDefault) {
  KeyNode& node = nodes_[id];
  const bool differs = !node.isLive() || !sameBytes(node.value().bytes(), value.bytes());
  for (KeyID above = node.parent; !nodes_[above].isLive(); above = nodes_[above].parent) {
    nodes_[above].state = State::Live;
    nodes_[above].setting.reset();
    report(above);
  }

  node.state = State::Live;
  if (asDefault) {
    node.defaultValue = std::move(value);
    node.setting.reset();
  } else {
    node.setting = std::move(value);
  }
  if (differs) report(id);
}

void KeyTree::remove(KeyID top) {
  for (KeyID id = size32(nodes_) - 1; id >= top; --id) {
    KeyNode& node = nodes_[id];
    if (!node.isLive() || !isWithin(id, top)) continue;
    node.state = State::Deleted;
    node.inFile = node.pending = false;
    report(id);
  }
}

void KeyTree::beginPass() {
  for (KeyNode& node : nodes_) node.met = false;
}

int32_t KeyTree::acceptLine(const KeyPath& path, std::string_view text) {
  KeyID id = kRootKey;
  VTX_TRY(reserve(path, id));
  KeyNode& node = nodes_[id];
  NumberText digits;
  const bool same = node.isLive() && trimmed(node.value().text(digits)) == text;
  if (!same) {
    KeyValue value;
    VTX_TRY(value.parse(node.value().type(), text));
    // A read could not give this value whole, so the line counts as missing, as one too long to
    // read does; a rewrite keeps it as it stands.
    if (!value.fitsReads()) return 0;
    set(id, std::move(value));
  }
  // All that can remain to do is to remove a line that has only ever repeated the default.
  node.pending = node.pending && node.inFile && !node.setting;
  node.inFile = node.met = true;
  return 0;
}

void KeyTree::forgetLostLines() {
  for (KeyID id = size32(nodes_) - 1; id != kRootKey; --id) {
    KeyNode& node = nodes_[id];
    if (!node.inFile || node.met) continue;
    node.inFile = node.pending = false;
    if (node.defaultValue.type() == CFG_TYPE_NONE && !hasLiveChild(id)) {
      remove(id);
    } else if (node.setting) {
      node.setting.reset();
      report(id);
    }
  }
}

void KeyTree::report(KeyID id) const {
  const KeyNode& node = nodes_[id];
  const ByteView name = byteView(node.name.get(), std::strlen(node.name.get()) + 1);
  const ByteView value = node.value().bytes();
  const CfgValueRecord header{{id, node.parent},
                              typeWord(id),
                              size32(value),
                              static_cast<uint32_t>(alignUp(name.size(), 4))};

  alignas(CfgValueRecord) SecretArray<kMaxRecordSize> area;
  Writer record{area};
  record.value(header).bytes(name).align().bytes(value);
  DDSReportEvent(EVENT_CHANGE_CONFIG_PARM, size32(record.written()), area.data(), 0);
}

}  // namespace vtx
