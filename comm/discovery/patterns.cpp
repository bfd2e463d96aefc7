#include "comm/discovery/patterns.h"

#include "dsutil/error.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

constexpr size_t kNowhere = std::string_view::npos;
constexpr char kPadding = '_';
constexpr std::string_view kAnyPrefix = "*.";

// Folds the case of ASCII letters, and some other characters along with them.
constexpr int8_t folded(char character) { return static_cast<int8_t>(character & ~('a' ^ 'A')); }

std::string_view firstComponent(std::string_view name) {
  size_t end = 0;
  while (end < name.size() && name[end] != '.') end += name[end] == '\\' ? 2 : 1;
  return name.substr(0, end);
}

// Only the latest star is ever made to take more: whatever an earlier one could take, this one can.
bool matches(std::string_view pattern, std::string_view text) {
  size_t inPattern = 0;
  size_t inText = 0;
  size_t afterStar = kNowhere;
  size_t takenByStar = 0;
  while (inText < text.size()) {
    if (inPattern < pattern.size() && pattern[inPattern] == '*') {
      afterStar = ++inPattern;
      takenByStar = inText;
    } else if (inPattern < pattern.size() && folded(pattern[inPattern]) == folded(text[inText])) {
      ++inPattern;
      ++inText;
    } else if (afterStar != kNowhere) {
      inPattern = afterStar;
      inText = ++takenByStar;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of('*', inPattern) == kNowhere;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCExtractTree(const char* name, char* tree) {
  std::string_view rest{name};
  std::string_view component = firstComponent(rest);
  while (component.size() + 1 < rest.size()) {
    rest.remove_prefix(component.size() + 1);
    component = firstComponent(rest);
  }
  if (component.size() > kMaxTreeNameLength) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  joinText({tree, component.size() + 1}, {component});
  return 0;
}

void NCPadTree(const char* tree, char* padded) {
  const std::string_view name = std::string_view{tree}.substr(0, kMaxTreeNameLength);
  const std::span<char> out{padded, sizeof(TreeNameText)};
  if (name.empty() || name == "*") {
    joinText(out, {"*"});
    return;
  }
  std::array<char, kMaxTreeNameLength> padding;
  padding.fill(kPadding);
  joinText(out, {name, {padding.data(), padding.size() - name.size()}, "*"});
}

int32_t NCCleanTree(int32_t stripStar, const char* name, char* cleaned, uint32_t maxLength) {
  std::string_view text{name};
  if (text.size() > maxLength) return DSMakeError(ERR_ILLEGAL_DS_NAME);
  if (stripStar != 0 && text.size() > 1 && text.ends_with('*')) text.remove_suffix(1);
  while (text.ends_with(kPadding)) text.remove_suffix(1);
  joinText({cleaned, text.size() + 1}, {text});
  return 0;
}

void NCWildcardPartition(const char* name, char* pattern) {
  const std::string_view text = std::string_view{name}.substr(0, kMaxServiceNameLength);
  std::string_view prefix = kAnyPrefix;
  if (text.starts_with('.')) prefix = "*";
  if (text.starts_with('*')) prefix = "";
  const bool ended = text.empty() || text.ends_with('.');
  joinText({pattern, sizeof(PartitionPattern)}, {prefix, text, ended ? "" : "."});
}

bool NCWCNextLevel(char* pattern) {
  const std::string_view text{pattern};
  const size_t dot = text.find('.', kAnyPrefix.size());
  if (!text.starts_with(kAnyPrefix) || dot == kNowhere || dot + 1 == text.size()) return false;
  joinText({pattern, text.size()}, {kAnyPrefix, text.substr(dot + 1)});
  return true;
}

bool restreql(const char* pattern, const char* text) { return matches(pattern, text); }

int32_t NCUniqueCIStringHash(const char* text) {
  uint32_t hash = 0;
  uint32_t position = 0;
  for (const char character : std::string_view{text}) hash += ++position * folded(character);
  return static_cast<int32_t>(hash);
}
