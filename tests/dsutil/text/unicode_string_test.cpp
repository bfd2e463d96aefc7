#include "dsutil/text/unicode_string.h"

#include <gtest/gtest.h>

#include "dsutil/text/case_folding.h"

namespace vtx::test {
namespace {

TEST(CaseFolding, FoldsCaseAndWidthInTheAgreedRangesOnly) {
  const std::pair<char16_t, char16_t> folded[] = {
      {0x0041, 0x0061}, {0x00C0, 0x00E0}, {0x0130, 0x0069}, {0x0178, 0x00FF}, {0x01C5, 0x01C6},
      {0x0391, 0x03B1}, {0x03D4, 0x03CB}, {0x0401, 0x0451}, {0x0410, 0x0430}, {0x0556, 0x0586},
      {0x10C5, 0x10F5}, {0x24B6, 0x24D0}, {0xFE33, 0x005F}, {0xFE68, 0x005C}, {0xFE8D, 0x0627},
      {0xFF0E, 0x002E}, {0xFF21, 0x0061}, {0xFF41, 0x0061}, {0xFF66, 0x30F2}, {0xFF9D, 0x30F3},
      {0xFFA1, 0x3131}, {0xFFE6, 0x20A9}};
  for (const auto& [unit, expected] : folded) EXPECT_EQ(fold(unit), expected) << std::hex << +unit;

  for (const char16_t unit : u"\u00B5\u00D7\u00DF\u01A6\u01F4\u0200\u0400\u040D\u3042\uFEFB\uFFE7")
    EXPECT_EQ(fold(unit), unit);

  for (char16_t unit = 1; unit != 0; ++unit) ASSERT_EQ(fold(fold(unit)), DSMonoCase(unit));
}

TEST(UnicodeString, CopiesAndAppendsWithinTheLimit) {
  std::u16string target = u"########";
  DSunincpy(target.data(), u"abcde", 3);
  EXPECT_EQ(target, u"abc#####");
  DSunincpy(target.data(), u"xy", 7);
  EXPECT_EQ(target, std::u16string(u"xy\0#####", 8));
  EXPECT_EQ(textView(DSunincat(target.data(), u"12345", 2)), u"xy12");
  EXPECT_EQ(textView(DSunicat(target.data(), u"z")), u"xy12z");
  EXPECT_EQ(textView(DSunicpy(target.data(), nullptr)), u"xy12z");
  EXPECT_EQ(textView(DSAppearAsUni(target.data(), "a\xE9")), u"a\u00E9");
  EXPECT_EQ(DSunisize(target.data()), 6u);
  EXPECT_EQ(DSunisize(nullptr), 0u);
}

TEST(UnicodeString, OrdersByTheFirstDifference) {
  EXPECT_EQ(DSunicmp(u"aB", u"ab"), u'B' - u'b');
  EXPECT_EQ(DSunicmp(u"a\uFFFF", u"a"), 0xFFFF);
  EXPECT_EQ(DSuniicmp(u"AB\uFF23", u"abc"), 0);
  EXPECT_EQ(DSuniicmp(u"B", u"a"), 1);
  EXPECT_EQ(DSuninicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_EQ(DSuninicmp(u"ABCx", u"abcy", 4), -1);
}

TEST(UnicodeString, Searches) {
  const char16_t* text = uR"(a\.b\\.c)";
  EXPECT_EQ(DSunichr(text, 0), text + 8);
  EXPECT_EQ(DSunichr(text, u'x'), nullptr);
  EXPECT_EQ(DSunipbrk(text, u"xca"), text + 7);
  EXPECT_EQ(DSuniindex(text, u".c"), text + 6);
  EXPECT_EQ(DSuniindex(text, u""), nullptr);
  EXPECT_EQ(FindDelimiterInString(text, u'\\', u'.'), text + 6);
}

TEST(UnicodeString, ComparesAsNames) {
  EXPECT_TRUE(SameCIString(-1, u" Admin  ", -1, u"admin"));
  EXPECT_TRUE(SameCIString(-1, u"a  b", -1, u"A_B"));
  EXPECT_TRUE(SameCIString(2, u"abc", 9, u"ab"));
  EXPECT_FALSE(SameCIString(-1, u"ab", -1, u"a b"));
  EXPECT_FALSE(SameCIString(-1, u"a", -1, u"a b"));
  EXPECT_FALSE(SameCIString(-1, u"a\\.", -1, u"a."));

  EXPECT_TRUE(sameName(u"a\\.b", u"a.b", u'\\', u'\''));
  EXPECT_TRUE(sameName(u"a\\", u"a'", u'\\', u'\''));
  EXPECT_FALSE(sameName(u"a\\", u"a\\", u'\\', u'\''));
}

}  // namespace
}  // namespace vtx::test
