#include "dsutil/text/code_page.h"

#include <gmock/gmock.h>

#include "dsutil/format/format.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/text/number_text.h"
#include "dsutil/text/transcode.h"
#include "tests/support/bytes.h"
#include "tests/support/locales.h"

namespace vtx::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::Pair;

constexpr const char* kUtf8 = "C.UTF-8";
constexpr const char* kLatin1 = "C.ISO-8859-1";
constexpr const char* kEucJp = "C.EUC-JP";
constexpr const char* kShiftJis = "C.SHIFT_JIS";

class InLocale {
 public:
  explicit InLocale(const char* name) : locale_(name) {
    EXPECT_EQ(UCInit(nullptr), 0);
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), name);
  }
  ~InLocale() { UCExit(); }

 private:
  ScopedLocale locale_;
};

// The buffers have exactly `size` bytes, so that a sanitizer sees any write beyond them.
std::pair<int32_t, std::string> encode(const char16_t* text, char16_t escape = 0,
                                       const char* noMap = nullptr, uint32_t size = 64) {
  std::vector<char> out(size, '?');
  const int32_t error = UniToLocal(437, 1, noMap, escape, text, size, out.data());
  return {error, size == 0 ? "" : out.data()};
}

std::pair<int32_t, std::u16string> decode(const char* text, char16_t escape = 0, char16_t noMap = 0,
                                          uint32_t size = 64) {
  std::vector<char16_t> out(size / 2, u'?');
  const int32_t error = UniFromLocal(0, 0, noMap, escape, text, size, out.data());
  return {error, out.empty() ? u"" : out.data()};
}

TEST(CodePage, ConvertsBothWaysInEachKindOfLocale) {
  const struct {
    const char* locale;
    const char16_t* units;
    const char* local;
  } cases[] = {
      {"C", u"aé\u0100", "a\xE9^0100"},
      {kLatin1, u"aé\u0100ÿ", "a\xE9^0100\xFF"},
      {kLatin1, u"^x^0041^^\u0100^", "^x^005E0041^^005E^0100^"},
      {kUtf8, u"aé日\U0001F600", "aé日\xED\xA0\xBD\xED\xB8\x80"},
      {kEucJp, u"a日本é\u0E01z", "a\xC6\xFC\xCB\xDC\x8F\xAB\xB1^0E01z"},
      // The second byte of タ is that of the escape character, and the yen sign's is ASCII's
      // backslash.
      {kShiftJis, u"Aタ0041¥z", "A\x83^0041\\z"},
  };
  for (const auto& [locale, units, local] : cases) {
    SCOPED_TRACE(locale);
    const InLocale started{locale};
    EXPECT_THAT(encode(units, u'^'), Pair(0, local));
    EXPECT_THAT(decode(local, u'^'), Pair(0, units));
    EXPECT_STREQ(SlashDelimLocal, "\\");
  }
}

TEST(CodePage, ReadsOnlyWholeEscapes) {
  const InLocale started{kUtf8};
  EXPECT_THAT(decode("^00e9^0000^12G4^004", u'^'), Pair(0, u"é^0000^12G4^004"));
  EXPECT_THAT(decode("^0041"), Pair(0, u"^0041"));
  EXPECT_THAT(decode("§x§0041", u'§'), Pair(0, u"§xA"));
  EXPECT_THAT(encode(u"§0041", u'§'), Pair(0, "§00A70041"));
}

TEST(CodePage, StandsInForWhatItCannotWriteOrFails) {
  const InLocale started{kLatin1};
  EXPECT_THAT(encode(u"a日b", 0, "<>!"), Pair(0, "a<>b"));
  EXPECT_THAT(encode(u"a日b"), Pair(ERR_NO_CHARACTER_MAPPING, "a"));
  EXPECT_THAT(encode(u"a日b", 0, ""), Pair(ERR_NO_CHARACTER_MAPPING, "a"));

  char out[4];
  char16_t units[4];
  EXPECT_EQ(UniToLocal(850, 0, "~", 0, u"", 4, out), ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(UniFromLocal(0, 49, 0, 0, "", 8, units), ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(UniToLocal(0, 0, "~", u'日', u"", 4, out), ERR_INVALID_ESCAPE_CHAR);
  EXPECT_EQ(UniFromLocal(0, 0, 0, u'日', "", 8, units), ERR_INVALID_ESCAPE_CHAR);
}

TEST(CodePage, NeverTakesABadSequenceForAnotherCharacter) {
  const InLocale started{kUtf8};
  const std::pair<const char*, const char16_t*> cases[] = {
      {"a\U0001002Eb", u"a?b"},   {"a\U00010000b", u"a?b"}, {"a\xC0\xAEz", u"a?z"},
      {"a\xE0\x80\x80z", u"a?z"}, {"a\x80z", u"a?z"},       {"a\xC3.", u"a?."},
      {"a\xE6\x97", u"a??"},      {"a\xFFz", u"a?z"},
  };
  for (const auto& [text, replaced] : cases) {
    EXPECT_THAT(decode(text, 0, u'?'), Pair(0, replaced));
    EXPECT_THAT(decode(text), Pair(ERR_NO_CHARACTER_MAPPING, u"a"));
    char16_t units[8];
    EXPECT_EQ(utfs2unis(units, text, 7), -1);
  }
}

TEST(CodePage, WarnsOfABadCharacterWithoutShowingTheText) {
  const InLocale started{kEucJp};
  char utf8[32];
  testing::internal::CaptureStderr();
  EXPECT_THAT(decode("\xC6secret\xC6", 0, u'?'), Pair(0, u"?secret?"));
  EXPECT_EQ(locs2utfs(utf8, "\xC6secret", sizeof utf8), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              AllOf(HasSubstr("Failed to convert string \\xC6 to unicode"),
                    HasSubstr("Failed to get string length in loc2utf"), Not(HasSubstr("secret"))));
}

TEST(CodePage, CutsOnlyBetweenCharacters) {
  const InLocale started{kEucJp};
  EXPECT_THAT(encode(u"abcdef", 0, "~", 4), Pair(0, "abc"));
  EXPECT_THAT(encode(u"abcdef", 0, nullptr, 4), Pair(ERR_INSUFFICIENT_BUFFER, "abc"));
  EXPECT_THAT(encode(u"abc", 0, nullptr, 4), Pair(0, "abc"));
  EXPECT_THAT(encode(u"ab日", 0, nullptr, 4), Pair(ERR_INSUFFICIENT_BUFFER, "ab"));
  EXPECT_THAT(encode(u"\u0E01", u'^', nullptr, 5), Pair(ERR_INSUFFICIENT_BUFFER, ""));
  EXPECT_THAT(encode(u"a", 0, "~", 0), Pair(0, ""));
  EXPECT_THAT(encode(u"", 0, nullptr, 0), Pair(ERR_INSUFFICIENT_BUFFER, ""));

  EXPECT_THAT(decode("abc", 0, 0, 8), Pair(0, u"abc"));
  EXPECT_THAT(decode("abc", 0, u'?', 7), Pair(ERR_INSUFFICIENT_BUFFER, u"ab"));
  EXPECT_THAT(decode("a", 0, u'?', 1), Pair(0, u""));
  EXPECT_THAT(decode("", 0, 0, 1), Pair(ERR_INSUFFICIENT_BUFFER, u""));
}

// Long plain runs are taken several units at a time: whatever stops a run is seen at every place
// of such a step, and so is the end of the room.
TEST(CodePage, StopsALongPlainRunAtEachPlace) {
  const std::u16string plain = u"abcdefghijk";
  const struct {
    const char* locale;
    std::u16string_view inserted;
    const char* written;
  } cases[] = {
      {kUtf8, u"é", "é"},
      {kUtf8, std::u16string_view{u"\0", 1}, ""},
      {kUtf8, u"^0041", "^005E0041"},
      {kShiftJis, u"¥", "\\"},
  };
  for (const auto& [locale, inserted, written] : cases) {
    const InLocale started{locale};
    for (size_t place = 0; place <= plain.size(); ++place) {
      SCOPED_TRACE(testing::Message() << locale << " at " << place);
      std::u16string text = plain;
      text.insert(place, inserted);
      const std::string expected =
          inserted.front() == 0
              ? narrow(plain.substr(0, place))
              : narrow(plain.substr(0, place)) + written + narrow(plain.substr(place));
      char local[32];
      size_t length = 0;
      ASSERT_EQ(toLocal({.escape = u'^'}, std::u16string_view{text}, local, &length), 0);
      EXPECT_EQ(std::string_view(local, length), expected);
    }
  }
  const InLocale started{kUtf8};
  for (uint32_t size = 1; size <= plain.size(); ++size) {
    EXPECT_THAT(encode(plain.c_str(), 0, nullptr, size),
                Pair(ERR_INSUFFICIENT_BUFFER, narrow(plain.substr(0, size - 1))));
  }
}

TEST(CodePage, KnowsTheWorstCase) {
  const InLocale started{kEucJp};
  const std::tuple<char16_t, uint32_t, uint32_t> cases[] = {
      {u'^', 258, 641}, {0, 258, 385}, {u'^', 0, 1}, {u'^', 0xF0000000, UINT32_MAX}};
  uint32_t size = 0;
  for (const auto& [escape, uniSize, expected] : cases) {
    UniToLocalMaxSize(escape, uniSize, &size);
    EXPECT_EQ(size, expected);
  }
  UniFromLocalMaxSize(7, &size);
  EXPECT_EQ(size, 14u);
}

TEST(CodePage, ConvertsUnterminatedTextAtOddAddresses) {
  const InLocale started{kUtf8};
  Bytes message = hex("ff 6100 e900 5e00 3000");
  char local[8];
  size_t length = 0;
  ASSERT_EQ(toLocal({.escape = u'^'}, WireString{ByteView{message}.subspan(1)}, local, &length), 0);
  EXPECT_EQ(std::string_view(local, length), "aé^0");

  ASSERT_EQ(fromLocal({.escape = u'^'}, std::string_view{"é^0041", 4}, ByteSpan{message}.subspan(1),
                      &length),
            0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(message, hex("ff e900 5e00 3000 0000"));

  ASSERT_EQ(toLocal({}, std::u16string_view{u"a\0b", 3}, local, &length), 0);
  EXPECT_EQ(length, 1u);
}

TEST(CodePage, SharesItsConvertersUntilTheLastStop) {
  {
    const InLocale started{kEucJp};
    v2k_i18n_init();
    v2k_i18n_exit();
    const auto convert = [] {
      for (int round = 0; round < 200; ++round) ASSERT_THAT(encode(u"日"), Pair(0, "\xC6\xFC"));
    };
    const std::jthread other{convert};
    convert();
  }
  EXPECT_THAT(encode(u"é日", 0, "~"), Pair(0, "\xE9~"));
}

TEST(CodePage, IsWhatTheFormatterPrintsUnicodeIn) {
  const InLocale started{kUtf8};
  char text[12];
  DSsprintf(sizeof text, text, "%3.2U|%U", u"éèê", u"日本");
  EXPECT_STREQ(text, " éè|日");
}

TEST(Transcode, RoundTripsEveryUnitThroughUtf8) {
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    char bytes[3];
    char16_t back = 1;
    const int32_t length = uni2utf(bytes, unit);
    ASSERT_EQ(length, unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3);
    ASSERT_EQ(utf2uni(&back, bytes), length);
    ASSERT_EQ(back, unit);
  }
}

TEST(Transcode, StopsAtTheLimitOfEachForm) {
  const InLocale started{kEucJp};
  char16_t units[3];
  EXPECT_EQ(locs2unis(units, "\xC6\xFCxy", 2), 2);
  EXPECT_EQ(std::u16string{units}, u"日x");

  std::string out(20, '?');
  EXPECT_EQ(unis2utfs(out.data(), u"a日", 3), 1);
  EXPECT_EQ(out.substr(0, 2), "a?");
  EXPECT_EQ(unis2locs(out.data(), u"a日", 3), 3);
  EXPECT_EQ(out.substr(0, 4), "a\xC6\xFC?");
  EXPECT_EQ(unis2utfs(out.data(), u"a日", 5), 4);
  EXPECT_STREQ(out.data(), "a日");
  EXPECT_EQ(unis2locs(out.data(), u"\u0E01", 9), -1);

  EXPECT_EQ(locs2utfs(out.data(), "\xC6\xFCxy", 20), 3);
  EXPECT_STREQ(out.data(), "日x");
  EXPECT_EQ(utfs2locs(out.data(), "日xy", 6), 4);
  EXPECT_STREQ(out.data(), "\xC6\xFCx");
}

TEST(Transcode, KeepsHighCharactersBetweenUtf8AndAUtf8Locale) {
  const InLocale started{kUtf8};
  char out[32];
  EXPECT_EQ(locs2utfs(out, "\U0001002E", sizeof out), 4);
  EXPECT_STREQ(out, "\U0001002E");
}

TEST(Language, ComesFromTheEnvironment) {
  const InLocale started{kUtf8};
  const std::pair<std::optional<std::string>, std::u16string> cases[] = {
      {"de_DE.UTF-8@euro", u"de"},
      {"fr.UTF-8", u"fr"},
      {"sr@latin", u"sr"},
      {"POSIX", u"en"},
      {"", u"en"},
      {"../x_y", u"en"},
      {std::nullopt, u"en"},
  };
  for (const auto& [setting, expected] : cases) {
    const ScopedVariable lang{"LANG", setting};
    char16_t language[8];
    char16_t path[64];
    EXPECT_EQ(GetLanguagePath(7, language, 63, path), 38);
    EXPECT_EQ(language, expected);
    EXPECT_EQ(path, u"/opt/zelvor/Velmora/lib//vtx/locale/" + expected);
  }
}

TEST(NumberText, TakesAWholeTextOrNothing) {
  constexpr uint32_t kAny = NUMBER_ALLOW_SIGN | NUMBER_ALLOW_HEX;
  constexpr uint32_t kRefused = 77;
  const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
      {"012", 0, 12},          {"4294967297", 0, 1},
      {"-5", kAny, -5u},       {"+5", NUMBER_ALLOW_SIGN, 5},
      {"0X1f", kAny, 31},      {"-5", NUMBER_ALLOW_HEX, kRefused},
      {"12a", kAny, kRefused}, {"0x1F", NUMBER_ALLOW_SIGN, kRefused},
      {"0x", kAny, kRefused},  {"-0x1", kAny, kRefused},
      {"", kAny, kRefused},    {"-", kAny, kRefused},
  };
  for (const auto& [text, flags, expected] : cases) {
    SCOPED_TRACE(text);
    const int32_t result = expected == kRefused ? ERR_INVALID_PARAMETER : 0;
    uint32_t narrowValue = kRefused;
    uint32_t wideValue = kRefused;
    EXPECT_EQ(AsciiToNumber(text, &narrowValue, flags), result);
    EXPECT_EQ(UnicodeToNumber(widen(text).c_str(), &wideValue, flags), result);
    EXPECT_EQ(narrowValue, expected);
    EXPECT_EQ(wideValue, expected);
  }
  EXPECT_EQ(AsciiToNumber("1", nullptr, 0), ERR_INVALID_PARAMETER);
}

TEST(NumberText, ReadsLeadingDigitsAndWritesHex) {
  EXPECT_EQ(asciiToHex("fA0g1"), 0xFA0u);
  EXPECT_EQ(unicodeToDecimal(u"42a"), 42u);
  EXPECT_EQ(unicodeToHex(u"1\u0131"), 1u);

  char16_t text[5];
  EXPECT_EQ(hexToUnicode(0xBEEF, text, sizeof text), 0);
  EXPECT_EQ(std::u16string{text}, u"BEEF");
  EXPECT_EQ(hexToUnicode(0x1BEEF, text, sizeof text), ERR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace vtx::test
