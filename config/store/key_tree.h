// The keys of the store, and how each stands to the configuration file.
#pragma once

#include <optional>

#include "config/store/key_path.h"
#include "config/store/value.h"
#include "dsutil/memory/vector.h"

namespace vtx {

// A key's place in the tree, for as long as the store runs. A parent's is lower than its child's.
using KeyID = uint32_t;

// The root is nobody's child or sibling, so it also ends every chain and every walk.
constexpr KeyID kRootKey = 0;

struct KeyNode {
  // A reserved key is ready to be set without allocating, but does not exist yet.
  enum class State { Reserved, Live, Deleted };

  bool isLive() const { return state == State::Live; }
  const KeyValue& value() const { return setting ? *setting : defaultValue; }
  // What the key's line should say; empty when it should have none.
  std::string_view lineText(NumberText& digits) const {
    return setting ? setting->text(digits) : std::string_view{};
  }

  Owned<char[]> name;
  KeyID parent = kRootKey;
  KeyID firstChild = kRootKey;
  KeyID nextSibling = kRootKey;
  State state = State::Reserved;
  KeyValue defaultValue;
  std::optional<KeyValue> setting;

  bool inFile = false;   // it had a line when the file was last read or written
  bool pending = false;  // this process wrote it, and the next rewrite brings its line up to date
  bool met = false;      // the present pass over the file has come by its line
};

class KeyTree {
 public:
  [[nodiscard]] int32_t createRoot();

  // A reference lasts until the next key is added.
  KeyNode& operator[](KeyID id) { return nodes_[id]; }
  const KeyNode& operator[](KeyID id) const { return nodes_[id]; }
  std::span<KeyNode> nodes() { return nodes_; }

  // Finds live and deleted keys.
  std::optional<KeyID> find(const KeyPath& path) const;
  // The key after `id`, depth first, whatever its state.
  KeyID next(KeyID id) const;
  bool isWithin(KeyID id, KeyID top) const;
  std::string_view fullKey(KeyID id, KeyText& text) const;
  uint32_t typeWord(KeyID id) const;

  // Finds the key, or adds it and the way to it as reserved. The root cannot be had.
  [[nodiscard]] int32_t reserve(const KeyPath& path, KeyID& id);

  // These bring the key and the way to it to life.
  void set(KeyID id, KeyValue value);
  void setDefault(KeyID id, KeyValue value);

  // Marks the key and all below it deleted.
  void remove(KeyID top);

  // A pass over the file starts with beginPass and shows each line to acceptLine. Once it has seen
  // them all, forgetLostLines takes back the values whose lines have gone.
  void beginPass();
  [[nodiscard]] int32_t acceptLine(const KeyPath& path, std::string_view text);
  void forgetLostLines();

 private:
  KeyID child(KeyID parent, std::string_view name) const;
  bool hasLiveChild(KeyID id) const;
  int32_t addChild(KeyID parent, std::string_view name);
  void change(KeyID id, KeyValue value, bool asDefault);
  void report(KeyID id) const;

  Vector<KeyNode> nodes_;
};

}  // namespace vtx
