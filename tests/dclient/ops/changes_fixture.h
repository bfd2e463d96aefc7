// What the tests of changes and of short questions share.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {

inline constexpr uint32_t kNone = 0xFFFFFFFF;

// Values that differ from each other, and the bytes that a run of them makes in a request.
class Photos {
 public:
  // The first byte of each value is its number from 1 up, so values of equal size still differ. A
  // size must be at least 1. The DCVALUEs point into contents_, whose buffers must therefore stay
  // in place as the vector grows.
  explicit Photos(const std::vector<size_t>& sizes) {
    for (const size_t size : sizes) {
      Bytes& bytes = contents_.emplace_back(pattern(size));
      bytes[0] = static_cast<uint8_t>(contents_.size());
      values_.push_back({.type = CHANGE_ADD_VALUE,
                         .syntax = SYNTAX_BYTES_2,
                         .length = static_cast<uint32_t>(size),
                         .attribute = u"Photos",
                         .value = bytes.data()});
    }
  }
  Photos(size_t count, size_t size) : Photos(std::vector(count, size)) {}
  // A copy would hold pointers into the contents of the other object.
  Photos(const Photos&) = delete;

  uint32_t count() const { return values_.size(); }
  const DCVALUE* data() const { return values_.data(); }
  const std::vector<Bytes>& contents() const { return contents_; }

  Bytes asValues(Bytes head, size_t from, size_t to) const { return append(head, from, to, {}); }
  // A change is a value with its type word, 2, in front; the rest is the same.
  Bytes asChanges(Bytes head, size_t from, size_t to) const {
    return append(head, from, to, Bytes{}.u32(2));
  }

 private:
  Bytes append(Bytes& message, size_t from, size_t to, const Bytes& type) const {
    // Covers the values from `from` up to but not including `to`. Each begins on an aligned offset
    // and carries its name, a count of 1 and its counted bytes.
    for (size_t i = from; i < to; ++i) {
      message.align().raw(type).string(u"Photos").align().u32(1).counted(contents_[i]);
    }
    return message;
  }

  std::vector<Bytes> contents_;
  std::vector<DCVALUE> values_;
};

// A UTF-16 context in which "CN=Ann" stands for kAnn.
class ChangesTest : public ConnectedTest {
 protected:
  static constexpr char16_t kAnn[] = u"\\TREE\\CN=Ann";

  using ConnectedTest::ConnectedTest;

  void SetUp() override {
    ConnectedTest::SetUp();
    useUnicode();
    ASSERT_EQ(DDCSetContextBaseDN(context, u".TREE.", DotDelims), 0);
  }

  static Bytes words(std::initializer_list<uint32_t> values) { return Bytes{}.words(values); }
  static Bytes specifier(std::u16string_view name) {
    // The length in front covers the type word, the 0 and the name.
    return Bytes{}.counted(words({ESPEC_NAME, 0}).string(name));
  }
};

}  // namespace vtx::test
