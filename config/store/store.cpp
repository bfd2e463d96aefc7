#include "config/store/store.h"

#include "config/parameter_tables.h"
#include "config/store/config_file.h"
#include "config/store/store_state.h"
#include "dsutil/bits.h"
#include "dsutil/output.h"
#include "dsutil/text/transcode.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {

constinit StoreState theStore;

namespace {

// UTF-16 holds no character above U+FFFF.
constexpr size_t kMaxUtf8PerUnit = 3;

// Takes a value in the form that callers give it.
int32_t makeValue(KeyValue& value, uint32_t typeWord, uint32_t length, const void* source) {
  const auto type = static_cast<CfgValueType>(typeWord & CFG_TYPE_MASK & ~CFG_AS_DEFAULT);
  if (source == nullptr || type > CFG_TYPE_BOOLEAN) return DSMakeError(OVP_ERR_INVALID_PARAMETER);

  if (type == CFG_TYPE_INTEGER) return value.assign(type, byteView(source, sizeof(int32_t)));
  if (type == CFG_TYPE_BOOLEAN) {
    const uint8_t truth = load<uint8_t>(source) != 0;
    return value.assign(type, {&truth, sizeof truth});
  }
  if (type == CFG_TYPE_UNICODE && !hasAny(typeWord, CFG_AS_DEFAULT)) {
    const auto* text = static_cast<const char16_t*>(source);
    if (DSuninlen(text, CFG_MAX_UNICODE_LENGTH + 1) > CFG_MAX_UNICODE_LENGTH)
      return DSMakeError(OVP_ERR_INVALID_PARAMETER);
    // Room for every text of that length and its terminator.
    std::array<char, kMaxUtf8PerUnit * CFG_MAX_UNICODE_LENGTH + 1> utf8;
    const int32_t size = unis2utfs(utf8.data(), text, size32(utf8));
    if (size < 0) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
    VTX_TRY(value.assign(type, byteView(utf8.data(), size + 1)));
  } else {
    const bool isText = type == CFG_TYPE_STRING || type == CFG_TYPE_UNICODE;
    const size_t size = isText ? std::strlen(static_cast<const char*>(source)) + 1 : length;
    if (size > kMaxLineLength) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
    VTX_TRY(value.assign(type, byteView(source, size)));
  }
  // Whatever the store holds, a read gives back whole.
  return value.fitsReads() ? 0 : DSMakeError(OVP_ERR_INVALID_PARAMETER);
}

int32_t deliver(ByteView bytes, uint32_t& size, void* area) {
  if (bytes.size() > std::exchange(size, size32(bytes)))
    return DSMakeError(OVP_ERR_INSUFFICIENT_BUFFER);
  copyBytes(area, bytes);
  return 0;
}

int32_t deliver(const KeyValue& value, uint32_t& size, void* area) {
  if (value.type() != CFG_TYPE_UNICODE) return deliver(value.bytes(), size, area);
  KeyValue::Units text;
  const int32_t length = value.units(text);
  if (length < 0 || length > int32_t{CFG_MAX_UNICODE_LENGTH})
    return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  return deliver(byteView(text.data(), (length + 1) * sizeof(char16_t)), size, area);
}

int32_t findKey(const char* key, KeyID& id) {
  KeyPath path;
  VTX_TRY(path.parse(key));
  const std::optional<KeyID> found = theStore.tree->find(path);
  if (!found) return DSMakeError(CFG_ERR_NO_SUCH_KEY);
  id = *found;
  return 0;
}

int32_t findLiveKey(const char* key, KeyID& id) {
  VTX_TRY(findKey(key, id));
  return (*theStore.tree)[id].isLive() ? 0 : DSMakeError(CFG_ERR_NO_SUCH_KEY);
}

// Whether another process reads back from the line what this one keeps. A line ends its value at
// a '#' or a newline, and a load trims the value's blanks.
bool lineHolds(const KeyValue& value, std::string_view text) {
  return value.textIsWhole() && !containsAny(text, kValueEnds) &&
         trimmed(text).size() == text.size();
}

// The file goes first: the tree cannot fail to follow, so the two never disagree.
int32_t writeKey(KeyTree& tree, KeyID id, KeyValue value, bool asDefault) {
  NumberText digits;
  const std::string_view text = asDefault ? "" : value.text(digits);
  if (!asDefault && !lineHolds(value, text)) return DSMakeError(OVP_ERR_INVALID_PARAMETER);

  const bool wantsLine = !trimmed(text).empty();
  const bool touchesFile = wantsLine || tree[id].inFile;
  const bool differs = !tree[id].isLive() || !sameBytes(tree[id].value().bytes(), value.bytes());
  if (touchesFile && differs) {
    VTX_TRY(rewriteFile({id, wantsLine ? text : ""}));
    tree[id].inFile = wantsLine;
  }
  tree[id].pending = touchesFile && !differs;
  asDefault ? tree.setDefault(id, std::move(value)) : tree.set(id, std::move(value));
  return 0;
}

int32_t writeKey(const char* key, uint32_t typeWord, uint32_t length, const void* source,
                 CfgKeyIDs* ids) {
  KeyTree& tree = *theStore.tree;
  KeyValue value;
  VTX_TRY(makeValue(value, typeWord, length, source));
  KeyPath path;
  VTX_TRY(path.parse(key));
  KeyID id = kRootKey;
  VTX_TRY(tree.reserve(path, id));
  VTX_TRY(writeKey(tree, id, std::move(value), hasAny(typeWord, CFG_AS_DEFAULT)));
  setIfWanted(ids, {id, tree[id].parent});
  return 0;
}

int32_t registerDefaults() {
  for (size_t index = 0; const std::optional<Parameter> row = parameterAt(index); ++index)
    VTX_TRY(writeKey(row->key, row->type | CFG_AS_DEFAULT, 0, row->defaultValue, nullptr));
  return 0;
}

bool anyLineWithin(const KeyTree& tree, KeyID top) {
  for (KeyID id = top; tree.isWithin(id, top); id = tree.next(id)) {
    if (tree[id].inFile) return true;
  }
  return false;
}

int32_t start(bool validate) {
  CfgSetFilePaths();
  if (validate) VTX_TRY(ParseCfgFile());
  VTX_TRY(asStoreError(theStore.tree.start()));
  VTX_TRY(theStore.tree->createRoot());
  VTX_TRY(registerDefaults());
  return refreshFromFile();
}

void stop() {
  theStore.loaded.reset();
  theStore.tree.stop();
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t CfgInit(OVP_ModHandle_t* /*module*/, int32_t validate) {
  const Lock lock{theStore.lock};
  if (theStore.starts == 0) {
    if (const int32_t error = start(validate != 0); error != 0) {
      stop();
      return error;
    }
  }
  ++theStore.starts;
  return 0;
}

int32_t CfgExit() {
  const Lock lock{theStore.lock};
  if (theStore.starts != 0 && --theStore.starts == 0) stop();
  return theStore.starts != 0;
}

int32_t CfgRegisterDefaultParams() {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  VTX_TRY(refreshFromFile());
  return registerDefaults();
}

int32_t CfgReadKey(const char* key, uint32_t* typeWord, uint32_t* size, void* value,
                   CfgKeyIDs* ids) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  if (value != nullptr && (size == nullptr || *size == 0))
    return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  VTX_TRY(refreshFromFile());
  KeyID id = kRootKey;
  VTX_TRY(findKey(key, id));

  const KeyNode& node = (*theStore.tree)[id];
  setIfWanted(typeWord, theStore.tree->typeWord(id));
  setIfWanted(ids, {id, node.parent});
  return value != nullptr && node.isLive() ? deliver(node.value(), *size, value) : 0;
}

int32_t CfgWriteKey(const char* key, uint32_t typeWord, uint32_t length, const void* value,
                    CfgKeyIDs* ids) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  // A value that is the same as ours may no longer be the same as the file's.
  VTX_TRY(refreshFromFile());
  return writeKey(key, typeWord, length, value, ids);
}

int32_t CfgDeleteKey(const char* key) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  VTX_TRY(refreshFromFile());
  KeyID id = kRootKey;
  VTX_TRY(findLiveKey(key, id));
  if (id == kRootKey) return DSMakeError(OVP_ERR_INVALID_PARAMETER);

  if (anyLineWithin(*theStore.tree, id)) VTX_TRY(rewriteFile({.key = id, .withSubtree = true}));
  theStore.tree->remove(id);
  return 0;
}

int32_t CfgEnumKey(const char* key, CfgEnumCallback callback, void* user) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  if (callback == nullptr) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  KeyID parent = kRootKey;
  VTX_TRY(findLiveKey(key, parent));

  const KeyTree& tree = *theStore.tree;
  for (KeyID id = tree[parent].firstChild; id != kRootKey; id = tree[id].nextSibling) {
    if (!tree[id].isLive()) continue;
    const ByteView value = tree[id].value().bytes();
    VTX_TRY(callback(tree[id].name.get(), tree.typeWord(id), size32(value), value.data(), id,
                     parent, user));
  }
  return 0;
}
