// Writing changes back into a file that stays its administrator's.
#include "config/store/config_file.h"
#include "config/store/locked_file.h"
#include "config/store/store_state.h"
#include "dsutil/error_log.h"
#include "dsutil/scope_exit.h"

namespace vtx {
namespace {

// The root has no line.
constexpr FileEdit kNoEdit{kRootKey};

enum class OldLines { Update, Keep };

void markSaved(KeyNode& node) {
  NumberText digits;
  if (std::exchange(node.pending, false)) node.inFile = !node.lineText(digits).empty();
}

// Text that grows like a Vector, but wipes each block that it leaves: the file may hold a password.
class SecretText {
 public:
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }

  [[nodiscard]] int32_t append(std::string_view piece) {
    if (piece.empty()) return 0;
    if (piece.size() > bytes_.size() - size_) VTX_TRY(grow(piece.size()));
    piece.copy(reinterpret_cast<char*>(bytes_.data()) + size_, piece.size());
    size_ += piece.size();
    return 0;
  }

 private:
  int32_t grow(size_t more) {
    Secret larger;
    VTX_TRY(asStoreError(
        larger.allocate(std::max(uint64_t{2} * bytes_.size(), uint64_t{size_} + more))));
    copyBytes(larger.data(), ByteView{bytes_.data(), size_});
    bytes_ = std::move(larger);
    return 0;
  }

  Secret bytes_;
  size_t size_ = 0;
};

// Gathers the new text of the file, line by line.
class Rewrite {
 public:
  Rewrite(const FileEdit& edit, OldLines oldLines) : edit_(edit), oldLines_(oldLines) {
    tree_.beginPass();
  }

  int32_t run(const char* path) {
    LockedFile file;
    VTX_TRY(file.open(path, LockedFile::Access::Write));
    const ScopeExit resetCounter{[] { CfgLineNum = 0; }};
    for (std::string_view rest = file.text(); !rest.empty();) {
      ++CfgLineNum;
      VTX_TRY(addOldLine(takeLine(rest)));
    }
    VTX_TRY(addMissingLines());
    if (text() != file.text()) VTX_TRY(file.replace(text()));
    for (KeyNode& node : tree_.nodes()) {
      if (!node.met || oldLines_ == OldLines::Update) markSaved(node);
    }
    return 0;
  }

  int32_t addOldLine(std::string_view line) {
    if (isOverlong(line)) return dropInvalid(line);
    if (isComment(line)) return add({line});

    const size_t start = line.find_first_not_of('=');
    if (start == std::string_view::npos) return dropInvalid(line);
    const LineFields fields{line.substr(start)};
    if (fields.isComplete() && !fields.isIndentedComment()) return addSetting(line, fields);
    const bool saysNothing =
        trimmed(fields.key).empty() && fields.value.empty() && fields.tail.empty();
    return fields.isIndentedComment() || saysNothing ? add({line}) : dropInvalid(line);
  }

  std::string_view text() const { return text_.view(); }

 private:
  // What a key's line is to say: nothing if the key is not ours to touch, empty for no line.
  std::optional<std::string_view> newValue(KeyID id, NumberText& digits) const {
    if (edit_.withSubtree ? tree_.isWithin(id, edit_.key) : id == edit_.key) return edit_.text;
    if (tree_[id].pending) return tree_[id].lineText(digits);
    return std::nullopt;
  }

  int32_t addSetting(std::string_view line, const LineFields& fields) {
    const std::string_view key = trimmed(fields.key);
    const std::string_view oldValue = trimmed(fields.value);
    KeyPath path;
    if (path.parse(key) != 0 || path.isRoot()) {
      err_warn("ERROR:Invalid Parameter in conf file:%.*s", static_cast<int>(key.size()),
               key.data());
      return dropInvalid(line);
    }

    KeyID id = kRootKey;
    VTX_TRY(tree_.reserve(path, id));
    if (tree_[id].state == KeyNode::State::Reserved) VTX_TRY(tree_.acceptLine(path, oldValue));
    tree_[id].met = true;
    NumberText digits;
    const std::optional<std::string_view> value = newValue(id, digits);
    if (!value || oldLines_ == OldLines::Keep) return add({line});
    if (value->empty()) return 0;

    const size_t indent = fields.value.find_first_not_of(kBlanks);
    return addNewLine({fields.key, "=", fields.value.substr(0, indent), *value,
                       fields.value.substr(indent + oldValue.size()),
                       fields.tail.empty() ? "\n" : fields.tail});
  }

  int32_t addMissingLines() {
    for (KeyID id = tree_.next(kRootKey); id != kRootKey; id = tree_.next(id)) {
      NumberText digits;
      const std::string_view value = newValue(id, digits).value_or("");
      if (tree_[id].met || value.empty()) continue;
      if (!text().empty() && !text().ends_with('\n')) VTX_TRY(add({"\n"}));
      KeyText key;
      VTX_TRY(addNewLine({tree_.fullKey(id, key), "=", value, "\n"}));
    }
    return 0;
  }

  int32_t dropInvalid(std::string_view line) {
    return oldLines_ == OldLines::Keep ? add({line}) : 0;
  }

  // A line that no load would read must not be written.
  int32_t addNewLine(std::initializer_list<std::string_view> pieces) {
    const size_t start = text().size();
    VTX_TRY(add(pieces));
    return isOverlong(text().substr(start)) ? DSMakeError(OVP_ERR_INVALID_PARAMETER) : 0;
  }

  int32_t add(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) VTX_TRY(text_.append(piece));
    return 0;
  }

  KeyTree& tree_ = *theStore.tree;
  FileEdit edit_;
  OldLines oldLines_;
  SecretText text_;
};

int32_t rewrite(const FileEdit& edit, OldLines oldLines) {
  theStore.loaded.reset();
  const int32_t result = Rewrite{edit, oldLines}.run(theStore.path.data());
  if (result == OVP_ERR_NO_MEMORY) {
    errno = ENOMEM;
    err_warnsys("Insufficient memory\n");
  }
  if (result <= 0) return result;
  return DSMakeError(result == EACCES ? OVP_ERR_NO_ACCESS : OVP_ERR_SYSTEM_FAILURE);
}

int32_t savePending(OldLines oldLines) {
  const Lock lock{theStore.lock};
  VTX_TRY(checkStarted());
  VTX_TRY(refreshFromFile());
  return rewrite(kNoEdit, oldLines);
}

}  // namespace

int32_t rewriteFile(const FileEdit& edit) { return rewrite(edit, OldLines::Update); }

}  // namespace vtx

using namespace vtx;

int32_t CfgRewriteFile() { return savePending(OldLines::Update); }

int32_t CfgAppendPending() { return savePending(OldLines::Keep); }

int32_t CfgRewriteLine(char* line, uint32_t size) {
  if (line == nullptr) return 0;
  const Lock lock{theStore.lock};
  if (checkStarted() != 0) return 1;

  Rewrite rewrite{kNoEdit, OldLines::Update};
  if (rewrite.addOldLine(line) != 0 || rewrite.text().size() >= size) return 1;
  for (KeyNode& node : theStore.tree->nodes()) {
    if (node.met) markSaved(node);
  }
  if (rewrite.text().empty()) return 0;
  joinText({line, size}, {rewrite.text()});
  return 1;
}
