#include "dsutil/files/line_reader.h"

#include "dsutil/bytes.h"
#include "dsutil/files/file_calls.h"

namespace vtx {

LineReader::LineReader(const char* path, std::span<char> storage)
    : file_(DFopen(path, "r")), storage_(storage) {}

std::optional<LineReader::Line> LineReader::next() {
  if (unread_.empty() && !refill()) return std::nullopt;

  const size_t room = storage_.size() - 1;
  size_t length = 0;
  bool tooLong = false;
  do {
    const std::string_view piece = unread_.substr(0, unread_.find('\n'));
    tooLong |= piece.size() > room - length;
    length += piece.copy(&storage_[length], room - length);
    unread_.remove_prefix(piece.size());
  } while (unread_.empty() && refill());

  // The start of a line could be mistaken for the whole of another.
  if (failed_) return std::nullopt;
  if (!unread_.empty()) unread_.remove_prefix(1);
  storage_[length] = '\0';
  return Line{{storage_.data(), length}, tooLong};
}

bool LineReader::refill() {
  const int32_t received = failed_ ? -1 : DFread(block_.data(), 1, size32(block_), file_.get());
  failed_ = received < 0;
  if (received > 0) unread_ = {block_.data(), static_cast<size_t>(received)};
  return received > 0;
}

}  // namespace vtx
