#include <gtest/gtest.h>

#include "dsutil/names/compare.h"
#include "dsutil/names/relative.h"
#include "dsutil/names/special_names.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

const std::string kIllegal = std::to_string(ERR_ILLEGAL_DS_NAME);
const std::string kInvalid = std::to_string(ERR_INVALID_PARAMETER);

// The name that `write` produces, or the number of its error.
template <class Write>
std::string outcome(Write write) {
  std::u16string out(1024, u'#');
  const int32_t error = write(out.data());
  return error != 0 ? std::to_string(error) : narrow(out.c_str());
}

// The entries from the tree down, each followed by a bar.
std::string entries(const std::string& name) {
  const std::u16string text = widen(name);
  PARSEDDN parsed;
  if (const int32_t error = ParseDN(text.c_str(), nullptr, &parsed)) return std::to_string(error);
  std::string list;
  for (uint32_t i = 0; i < parsed.count; ++i) list += narrow(parsed.text(i)) + '|';
  return list;
}

std::string repeated(const std::string& piece, size_t count) {
  std::string text;
  while (count-- > 0) text += piece;
  return text;
}

using Cases = std::initializer_list<std::pair<std::string, std::string>>;

TEST(Delimiters, AreValidated) {
  for (const char16_t* set : {LDAPDelims, SAPDelims, std::cbegin(DefDelims)})
    EXPECT_EQ(ValidateDelimiters(set), 0);
  for (const char16_t* set : {u"", u"11..+=*", u"11..+=*\\!", u"21..+=*\\", u"1x..+=*\\",
                              u"11..+=+\\", u"11./.=*\\", u"11..+=*\uFFFD", u"11\uFEFF/+=*\\"})
    EXPECT_EQ(ValidateDelimiters(set), ERR_INVALID_DELIMITERS) << narrow(set);
}

TEST(Delimiters, AreFoundInNames) {
  EXPECT_EQ(StandardDelims(u" _\\A\\B"), SlashDelims);
  EXPECT_EQ(StandardDelims(u"\\.A.T."), DotDelims);
  EXPECT_EQ(FindDelim(SlashDelims, 1, u'.'), DELIMITER_CLIMB);
  EXPECT_EQ(FindDelim(SlashDelims, 0, u'.'), -1);
  EXPECT_EQ(FindDelim(SlashDelims, 0, 0), DELIMITER_END);

  const char16_t* name = uR"(A\.\\. _)";
  EXPECT_EQ(TrailingDelim(-1, name, DotDelims), name + 5);
  EXPECT_EQ(TrailingDelim(3, name, DotDelims), nullptr);
  EXPECT_EQ(TrailingDelim(-1, u"\\T\\", SlashDelims), nullptr);
}

TEST(SpecialNames, NeedTheirSeparators) {
  EXPECT_EQ(IsSpecialDN(-1, u" .[PUBLIC] . ", nullptr), publicName);
  EXPECT_EQ(IsSpecialDN(-1, u"\\[Self]", nullptr), selfName);
  EXPECT_EQ(IsSpecialDN(7, u"\\[Root]\\A", nullptr), rootName);
  EXPECT_EQ(IsSpecialDN(-1, u".[Self][Inheritance_Mask].", DotDelims), evilSelfName);
  for (const char16_t* name : {u".[Public]", u"[Public].", u".", u".[Other]."})
    EXPECT_EQ(IsSpecialDN(-1, name, nullptr), nullptr) << narrow(name);
}

TEST(ParseDN, FindsTheEntries) {
  for (const auto& [name, expected] : Cases{{" .A.B.T.", "T|B|A|"},
                                            {".A.B", "|B|A|"},
                                            {".A..B.C.T.", "T|C|A|"},
                                            {".A...B.C", "A|"},
                                            {".[Root].", "|"},
                                            {".A.[root]", "|A|"},
                                            {".+.", ""},
                                            {".A.T.+.", "T|A|"},
                                            {R"(.A\.B.T.)", R"(T|A\.B|)"},
                                            {"A.B", kIllegal},
                                            {".", kIllegal},
                                            {".A...B.", kIllegal},
                                            {".A..+.", kIllegal},
                                            {R"(.A\B.T.)", kIllegal},
                                            {R"(.A\)", kIllegal},
                                            {R"(\T\A\B\)", "T|A|B|"},
                                            {R"(\T\A\..\B)", "T|B|"},
                                            {R"(\T\A\.)", "T|A|"},
                                            {R"(\)", ""},
                                            {R"(\T\..)", ""},
                                            {R"(\T\'.A='.B)", "T|'.A='.B|"},
                                            {R"(\T\...)", kIllegal},
                                            {R"(\T\.A)", kIllegal},
                                            {R"(\T\A'.B)", kIllegal}})
    EXPECT_EQ(entries(name), expected) << name;
}

TEST(ParseDN, KeepsToItsLimits) {
  EXPECT_EQ(entries(repeated(".A", 129) + "."), repeated("A|", 129));
  EXPECT_EQ(entries("." + repeated("A", 128) + "."), repeated("A", 128) + "|");
  for (const std::string& name :
       {repeated(".A", 130) + ".", repeated(".A", 129), repeated("\\A", 130),
        "." + repeated("A", 129) + ".", repeated(" ", 65535) + ".A."})
    EXPECT_EQ(entries(name), kIllegal) << name.size();
}

TEST(ParseRDN, FindsTypesAndValues) {
  const auto values = [](const std::string& rdn) {
    const std::u16string text = widen(rdn);
    PARSEDRDN parsed;
    if (const int32_t error = ParseRDN(text.c_str(), DotDelims, &parsed))
      return std::to_string(error);
    std::string list = parsed.flags == PARSEDRDN::kTyped ? "typed " : "";
    for (uint32_t i = 0; i < parsed.count; ++i) list += narrow(parsed.value(i)) + '|';
    return list;
  };
  for (const auto& [rdn, expected] : Cases{{"CN=A+OU=B.O=C", "typed A|B|"},
                                           {R"(A\+B)", R"(A\+B|)"},
                                           {repeated("+", 63), repeated("|", 64)},
                                           {repeated("A", 254), repeated("A", 254) + "|"},
                                           {repeated("+", 64), kIllegal},
                                           {repeated("A", 255), kIllegal},
                                           {"A+CN=B", kIllegal},
                                           {"CN=A+B", kIllegal},
                                           {"CN=A=B", kIllegal},
                                           {".A", kIllegal},
                                           {R"(A\)", kIllegal}})
    EXPECT_EQ(values(rdn), expected) << rdn;
}

TEST(CompareNames, MatchesAcrossNotations) {
  EXPECT_TRUE(SameRDN(DotDelims, u"CN=Admin", SlashDelims, u"admin"));
  EXPECT_TRUE(SameRDN(DotDelims, u"CN=A\\.x+OU=B", SlashDelims, u"OU=B+CN=A.x"));
  EXPECT_FALSE(SameRDN(DotDelims, u"A+A", DotDelims, u"A+B"));
  EXPECT_FALSE(SameRDN(DotDelims, u"CN=A", DotDelims, u"OU=A"));
  EXPECT_TRUE(SameTypelessRDN(DotDelims, u"CN=A", DotDelims, u"OU=A"));

  EXPECT_TRUE(SameDN(u".CN=A.B.T.", nullptr, u"\\t\\O=b\\a", nullptr));
  EXPECT_FALSE(SameDN(u".B.T.", nullptr, u".A.B.T.", nullptr));
  EXPECT_FALSE(SameDN(u"A", nullptr, u"A", nullptr));
  EXPECT_TRUE(SamePartialDN(u".B.T.", nullptr, u".A.B.T.", nullptr));
  EXPECT_FALSE(SamePartialDN(u".A.B.T.", nullptr, u".B.T.", nullptr));
  EXPECT_FALSE(SamePartialDN(u".B.U.", nullptr, u".A.B.T.", nullptr));
}

TEST(CompareNames, HashesValuesOnly) {
  PARSEDRDN parsed;
  ASSERT_EQ(ParseRDN(u"CN= A _\\._+OU=\uFF22", DotDelims, &parsed), 0);
  EXPECT_EQ(RDNHashValue(&parsed), (('a' << 18) + (' ' << 9) + '.') + 0u + 'b');
}

TEST(TranslateDN, KeepsTheStructureOfAName) {
  const struct {
    const char16_t* name;
    const char16_t* from;
    const char16_t* to;
    std::string expected;
  } cases[] = {
      {u".CN=A.O=B.T.", nullptr, SlashDelims, R"(\T\O=B\CN=A)"},
      {u".CN=A+L=*.O=B.T.", nullptr, TypelessDotDelims, ".A+*.B.T."},
      {u".+.", nullptr, SlashDelims, R"(\)"},
      {u"\\", nullptr, DotDelims, ".+."},
      {uR"(\T\A.B''C'\D)", nullptr, DotDelims, R"(.A\.B'C\\D.T.)"},
      {uR"(.\.A\.B'C.T.)", nullptr, SlashDelims, R"(\T\'.A.B''C)"},
      {u".A#B+C.T.", nullptr, SAPDelims, "&T&A^#B#C"},
      {u"&T&A+B#C", SAPDelims, DotDelims, R"(.A\+B+C.T.)"},
      {uR"(\T\CN=.A)", nullptr, DotDelims, R"(.CN=\.A.T.)"},
      {uR"(\T\O=B\CN=..)", nullptr, TypelessSlashDelims, R"(\T\B\'..)"},
      {u",..,T,", LDAPDelims, SlashDelims, R"(\T\'..)"},
      {uR"(\T\\A)", nullptr, DotDelims, kIllegal},
      {u".CN=.T.", nullptr, TypelessSlashDelims, kIllegal},
      {u".A.B", nullptr, SlashDelims, kIllegal},
      {u".A.T.", nullptr, u"11", std::to_string(ERR_INVALID_DELIMITERS)},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(outcome([&](char16_t* out) { return TranslateDN(row.name, row.from, out, row.to); }),
              row.expected);
  }

  PARSEDDN parsed;
  ASSERT_EQ(ParseDN(u"\\T\\B\\A", nullptr, &parsed), 0);
  EXPECT_EQ(outcome([&](char16_t* out) { return TranslateParsedDN(1, &parsed, out, DotDelims); }),
            "A.B");
  EXPECT_EQ(outcome([](char16_t* out) { return TranslateToLDAP(u".CN=A,x.O=B.T.", out); }),
            R"(CN=A\,x,O=B)");
  EXPECT_EQ(TranslateToLDAP(u".A.T.", nullptr), 0);
  EXPECT_EQ(TranslateToLDAP(u".+.", nullptr), ERR_ILLEGAL_DS_NAME);
}

TEST(TranslateRDN, StaysWithinItsOutput) {
  std::u16string out = u"######";
  uint32_t length = 0;
  ASSERT_EQ(TranslateRDNEx(-1, u"A.B.C", SlashDelims, &length, out.data(), DotDelims, 4), 0);
  EXPECT_EQ(out, u"A\\.B##");
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(StripEscapeFromRDN(4, u"x\\\\yz", DotDelims, &length, out.data()), 0);
  EXPECT_EQ(out.substr(0, length), u"x\\y");
  EXPECT_EQ(StripEscapeFromRDN(2, u"x\\.", DotDelims, &length, out.data()), ERR_ILLEGAL_DS_NAME);
  EXPECT_EQ(TranslateRDN(-1, u"A.B", DotDelims, &length, out.data(), SlashDelims),
            ERR_ILLEGAL_DS_NAME);

  // A type that is dropped needs no room, but an escape that is added does.
  std::array<char16_t, 4> small;
  ASSERT_EQ(translateRDN(u"Surname=A.", SlashDelims, small, TypelessDotDelims), 0);
  EXPECT_EQ(narrow(small.data()), R"(A\.)");
  EXPECT_EQ(translateRDN(u"A.B", SlashDelims, small, DotDelims), ERR_ILLEGAL_DS_NAME);
}

TEST(RelativeNames, AreShortenedAndExpandedAgain) {
  const struct {
    const char16_t* base;
    std::string full;
    std::string relative;
  } cases[] = {
      {u".B.C.D.T.", ".X.A.B.C.D.T.", "X.A"}, {u".B.C.D.T.", ".B.C.D.T.", ""},
      {u".B.C.D.T.", ".A.C.D.T.", "A."},      {u".B.C.D.T.", ".C.D.T.", "."},
      {u".B.C.D.T.", ".D.T.", ".."},          {u".B.C.D.T.", ".X.T.", ".X.T."},
      {u".A.B.C.D.T.", ".X.D.T.", ".X.D.T."}, {u".+.", ".A.T.", "A.T"},
      {uR"(\T\C\B)", R"(\T\C\B\A)", "A"},     {uR"(\T\C\B)", R"(\T\C\B)", "."},
      {uR"(\T\C\B)", R"(\T\C)", ".."},        {uR"(\T\C\B)", R"(\T\C\A\X)", R"(..\A\X)"},
      {uR"(\T\C\B)", R"(\U\C)", R"(\U\C)"},   {uR"(\)", R"(\T\A)", R"(T\A)"},
  };
  for (const auto& row : cases) {
    const std::u16string full = widen(row.full);
    const std::u16string relative = widen(row.relative);
    PARSEDDN base;
    ASSERT_EQ(ParseDN(row.base, nullptr, &base), 0);
    EXPECT_EQ(
        outcome([&](char16_t* out) { return FullToRelativeDN(full.c_str(), nullptr, &base, out); }),
        row.relative);
    EXPECT_EQ(outcome([&](char16_t* out) {
                return MakeFullDN(nullptr, relative.c_str(), row.base, out);
              }),
              row.full);
  }
}

TEST(RelativeNames, ExpandToAtMost256Units) {
  PARSEDDN base;
  ASSERT_EQ(ParseDN(u".T.", nullptr, &base), 0);
  const auto expand = [&](const std::string& name) {
    const std::u16string text = widen(name);
    return outcome(
        [&](char16_t* out) { return RelativeToFullDN(text.c_str(), &base, out, SlashDelims); });
  };
  EXPECT_EQ(expand(repeated("'", 126) + "A").size(), 256u);
  EXPECT_EQ(expand(repeated("'", 127)), kIllegal);
  EXPECT_EQ(expand(repeated(repeated("A", 100) + ".", 6) + "A"), kIllegal);
}

// Both outputs of SplitDN or DNToPartialDot.
std::string split(decltype(SplitDN) function, const std::string& name) {
  DNBuffer first;
  DNBuffer second;
  const int32_t error = function(widen(name).c_str(), nullptr, first.data(), second.data());
  return error != 0 ? std::to_string(error) : narrow(first.data()) + '|' + narrow(second.data());
}

TEST(SplitNames, IntoParentAndLeaf) {
  for (const auto& [name, expected] : Cases{{".A.B.T.", ".B.T.|A"},
                                            {".A", ".[Root].|A"},
                                            {".T.", ".+.|T"},
                                            {R"(\T\B\A)", R"(\T\B|A)"},
                                            {R"(\T)", R"(\|T)"},
                                            {".+.", kIllegal}})
    EXPECT_EQ(split(SplitDN, name), expected);
}

TEST(SplitNames, IntoPartialFormAndTree) {
  const std::string longest = repeated("T", 32);
  for (const auto& [name, expected] : Cases{{R"(\T=X\O=B\CN=A)", ".CN=A.O=B|X"},
                                            {".A.B", ".A.B|"},
                                            {".T=" + longest + ".", "|" + longest},
                                            {"." + longest + "T.", kInvalid},
                                            {".TT=" + longest + ".", kInvalid},
                                            {".[Public].", kInvalid},
                                            {".+.", kInvalid}})
    EXPECT_EQ(split(DNToPartialDot, name), expected);
}

TEST(SplitNames, AreCompletedWithTheTree) {
  for (const auto& [name, expected] : Cases{{"", ".T."},
                                            {".A.B", ".A.B.T."},
                                            {".[Root]", ".T."},
                                            {".A.U.", ".A.U."},
                                            {R"(\U)", R"(\U)"},
                                            {"A", kIllegal}}) {
    std::u16string buffer = widen(name);
    EXPECT_EQ(IsPartialDotDN(-1, buffer.c_str()), name != expected) << name;
    buffer.resize(16);
    const int32_t error = EnsureFullDN(buffer.data(), u"T");
    EXPECT_EQ(error != 0 ? std::to_string(error) : narrow(buffer.c_str()), expected);
  }
  char16_t name[8] = u".A";
  EXPECT_EQ(EnsureFullDN(name, u""), ERR_ILLEGAL_DS_NAME);
}

}  // namespace
}  // namespace vtx::test
