// The lines of the configuration file: "key = value # comment".
#pragma once

#include <string_view>

#include "dsutil/text/narrow_text.h"

namespace vtx {

// Without the newline. A longer line is not read, and no key or value can be longer.
constexpr size_t kMaxLineLength = 4094;

// The characters that end a value, which it therefore cannot hold.
constexpr std::string_view kValueEnds = "#\n";

// Takes the first line off `text`, with its newline if it has one.
constexpr std::string_view takeLine(std::string_view& text) {
  const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size() - 1) + 1);
  text.remove_prefix(line.size());
  return line;
}

constexpr bool isOverlong(std::string_view line) {
  return line.size() - (line.ends_with('\n') ? 1 : 0) > kMaxLineLength;
}

constexpr bool isComment(std::string_view line) { return line.starts_with('#') || line == "\n"; }

// A line in three pieces, each with the blanks around it.
struct LineFields {
  constexpr explicit LineFields(std::string_view line)
      : key(takeField(line, "=")),
        value(line.substr(0, line.find_first_of(kValueEnds))),
        tail(line.substr(value.size())) {}

  constexpr bool isIndentedComment() const { return trimmed(key).starts_with('#'); }
  constexpr bool isComplete() const { return !trimmed(key).empty() && !trimmed(value).empty(); }

  std::string_view key;
  std::string_view value;
  std::string_view tail;  // the comment and the newline
};

}  // namespace vtx
