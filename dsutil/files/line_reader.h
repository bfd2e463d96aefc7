#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "dsutil/files/file_descriptor.h"

namespace vtx {

// Reads a text file line by line:
//
//   std::array<char, 128> storage;
//   LineReader file{path, storage};
//   while (const auto line = file.next()) ...
class LineReader {
 public:
  struct Line {
    // Without its newline. It lies in the storage, terminated, until the next line is read.
    std::string_view text;
    // The line did not fit: `text` is its start, and the rest has been skipped.
    bool tooLong;
  };

  // `storage` holds the longest line that is wanted, and a terminator.
  LineReader(const char* path, std::span<char> storage);

  // A file that could not be opened has no lines.
  bool isOpen() const { return static_cast<bool>(file_); }

  // Nothing at the end of the file and after a read error. The last line needs no newline.
  std::optional<Line> next();

 private:
  bool refill();

  FileDescriptor file_;
  std::span<char> storage_;
  std::array<char, 4096> block_;
  std::string_view unread_;
  bool failed_ = false;
};

}  // namespace vtx
