// What the parts of the store share.
#pragma once

#include <climits>

#include "config/store/key_tree.h"
#include "dsutil/memory/started.h"
#include "dsutil/sync/lock.h"

namespace vtx {

// Tells one state of the file from another without reading it.
struct FileStamp {
  bool operator==(const FileStamp&) const = default;

  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t changeSeconds;
  int64_t changeNanoseconds;
};

struct LoadedFile {
  FileStamp stamp;
  // Whether the stamp was old enough that any further change must alter it. Until then only the
  // text tells.
  bool settled;
  size_t textHash;
};

using FilePath = std::array<char, PATH_MAX + 1>;

struct StoreState {
  // Guards all of this, CfgLineNum and the defaults in the parameter tables. It also keeps the
  // process's threads apart at the file, which an fcntl lock does not. Only the code-page locks are
  // taken under it.
  Mutex lock;
  uint64_t starts = 0;
  Started<KeyTree> tree;  // empty while the store is not started
  std::optional<LoadedFile> loaded;
  FilePath namedPath{};  // by SetConfigFile
  FilePath path{};       // the file in use
};

extern constinit StoreState theStore;

inline int32_t checkStarted() {
  return theStore.tree.get() != nullptr ? 0 : DSMakeError(OVP_ERR_SYSTEM_FAILURE);
}

// Brings the tree of a started store up to date. A file that cannot be read leaves it as it is, so
// the only error is OVP_ERR_NO_MEMORY.
[[nodiscard]] int32_t refreshFromFile();

// A change that has to be in the file before the tree takes it.
struct FileEdit {
  KeyID key;
  std::string_view text;  // empty to remove the key's line
  bool withSubtree = false;
};

// CfgRewriteFile on a started store, with one more change than is pending.
[[nodiscard]] int32_t rewriteFile(const FileEdit& edit);

}  // namespace vtx
