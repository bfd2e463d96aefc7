#pragma once

#include "dsutil/memory/owned.h"
#include "dsutil/names/name_builder.h"
#include "dsutil/names/parse.h"

namespace vtx {

// What a caller's names are read against: a delimiter set, and a base name written in it.
class NameFrame {
 public:
  // `base` is a full name in `delimiters`, or null for the root above all trees.
  [[nodiscard]] static int32_t create(const char16_t* base, const char16_t* delimiters,
                                      Owned<NameFrame>& frame);

  NameFrame() = default;
  NameFrame(const NameFrame&) = delete;
  NameFrame& operator=(const NameFrame&) = delete;

  const PARSEDDN& base() const { return base_; }
  const char16_t* delimiters() const { return delimiters_; }
  char16_t escape() const { return delimiters_[DELIMITER_ESCAPE]; }

  // The first two delimiters are CTX_TYPED_NAMES and CTX_ESCAPE_UNMAPPABLE in another form.
  void mirrorToFlags(uint32_t& generalFlags) const;
  void mirrorFromFlags(uint32_t generalFlags);

 private:
  DelimiterSet delimiters_{};
  Owned<char16_t[]> name_;
  PARSEDDN base_;  // points into the two above
};

}  // namespace vtx
