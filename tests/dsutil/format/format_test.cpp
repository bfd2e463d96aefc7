#include "dsutil/format/format.h"

#include <gtest/gtest.h>

#include "dsutil/bytes.h"
#include "dsutil/time/clock.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"

namespace vtx::test {
namespace {

// Also checks that every smaller buffer is filled and terminated.
template <class... Arguments>
std::string format(const char* pattern, Arguments... arguments) {
  char whole[200];
  const std::string text(whole, DSsprintf(sizeof whole, whole, pattern, arguments...));
  for (uint32_t size = 1; size <= text.size(); ++size) {
    std::vector<char> cut(size, '?');
    const size_t length = DSsprintf(size, cut.data(), pattern, arguments...);
    EXPECT_EQ(length, size - 1) << pattern;
    EXPECT_EQ(cut.at(length), '\0') << pattern;
  }
  return text;
}

// A run with a table of its own.
struct OwnRun {
  OwnRun() { GetSprintfFormatters(table); }

  char text[64] = {};
  SprintfHandler table[SPRINTF_SLOTS];
  SPRINTF_INFO state{.out = text, .remaining = sizeof text - 1, .table = table};
};

TEST(Format, PrintsNumbers) {
  const std::tuple<const char*, int32_t, const char*> cases[] = {
      {"%5d", -42, "  -42"},   {"%-5d|", 7, "7    |"},    {"%05d", -42, "-0042"},
      {"%+d", 0, "+0"},        {"% d", 1, "1"},           {"%d", INT32_MIN, "-2147483648"},
      {"%hd", -1, "65535"},    {"%lu", -1, "4294967295"}, {"%Lo", -1, "37777777777"},
      {"%#x", 255, "0xff"},    {"%#x", 0, "0"},           {"%#8X", 48879, "  0XBEEF"},
      {"%#1x", 1, "0x1"},      {"%6.3d", 5, "   005"},    {"%-+6.3d|", 5, "+005  |"},
      {"%2.4u", 5, "0005"},    {"%04.6x", 5, "0005"},     {"%i", 4660, "0x00001234"},
      {"%n", 0, "0000000000"}, {"%5c%%", 'x', "x%"},
  };
  for (const auto& [pattern, value, expected] : cases) EXPECT_EQ(format(pattern, value), expected);
  EXPECT_EQ(format("%*.*d %d", 4, 2, 1, 9), "  01 9");
}

TEST(Format, PrintsText) {
  EXPECT_EQ(format("[%5s][%-5.2s]", "abc", "abc"), "[  abc][ab   ]");
  EXPECT_EQ(format("%s%S%U", nullptr, nullptr, nullptr), "<null><null><null>");
  EXPECT_EQ(format("%4S", "\2abc"), "  ab");
  EXPECT_EQ(format("%-5U|%.1U", u"aé日", u"xy"), "a\xE9~  |x");

  const Bytes unterminated = hex("00 6100 6200");
  EXPECT_EQ(format("%.2U%.*s", &unterminated[1], 0, &unterminated[3]), "ab");
  EXPECT_EQ(DSsprintf(0, nullptr, "abc"), 0);
}

TEST(Format, SkipsUnknownLettersAndStopsAtMalformedDirectives) {
  EXPECT_EQ(format("%k%d", 1), "<no formatter>1");
  EXPECT_EQ(format("a%!b"), "a");
  EXPECT_EQ(format("a%5"), "a");
}

TEST(Format, StopsWhenLongUnicodeTextFindsNoMemory) {
  const std::u16string units(300, u'x');
  char text[400];
  EXPECT_EQ(DSsprintf(sizeof text, text, "a%Ub", units.c_str()), 302);
  const FailingAllocation failure;
  EXPECT_EQ(DSsprintf(sizeof text, text, "a%Ub", units.c_str()), 1);
}

TEST(Format, NamesErrorsVerbsAndEvents) {
  EXPECT_EQ(format("%e, %e, %e", -601, -2, 0), "no such entry (-601), -2 (0xfffffffe), success");
  EXPECT_EQ(format("%E; %#E; %E", 0, -601, -601),
            "succeeded; failed, err = -601; failed, no such entry (-601)");
  EXPECT_EQ(format("%v, %v", -97, 200), "TQO Internal Verb, Unknown DS Verb (0xc8)");
  EXPECT_EQ(format("%A, %A", 1, 280), "create entry, Unknown DS Event (0x118)");
  EXPECT_EQ(format("%G", hex("33221100 5544 7766 8899aabbccddeeff").data()),
            "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Format, PrintsTimes) {
  const ScopedVariable zone{"TZ", "EST5"};
  tzset();
  constexpr uint32_t kMoment = 951814987;
  EXPECT_EQ(format("%t|%#1t|%1t", kMoment, kMoment, 0),
            " 4:03:07|2000/02/29  9:03:07|1900/00/00  0:00:00");

  const Bytes vector = Bytes{}.u32(2).u32(kMoment).u16(3).u16(17).u32(1).u16(2).u16(3);
  EXPECT_EQ(format("%1T", &vector[4]), "2000/02/29  4:03:07, 3, 17");
  EXPECT_EQ(format("%V%V", vector.data(), nullptr),
            "   --> 38bb8b4b:03:011\r\n   -->        1:02:003\r\n");

  vhub_time_func = [](time_t*) { return time_t{kMoment}; };
  EXPECT_EQ(format("%#.1t %d", 5), " 9:03:07 5");
  TMInit(nullptr);
}

TEST(Format, PrintsAddressesWithoutReadingBeyondThem) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"%9a", "0102 0a000001", "tcp:10.0.0.1:258"},
      {"%8.4a", "0a000001", "udp:10.0.0.1"},
      {"%11.18a", "020c fe800000000000000000000000000001", "tcp6:fe80::1:524"},
      {"%10.16a", "00000000000000000000000000000001", "udp6:::1"},
      {"%a", "0000abcd 0102030405f6 0451", "ipx:0000abcd:0102030405f6:0451"},
      {"%.10a", "0000abcd 0102030405f6", "ipx:0000abcd:0102030405f6"},
      {"%.4a", "0000abcd", "ipx:0000abcd"},
      {"%13a", "6100 6200 0000", "ab"},
      {"%13.5a", "6100 6200 63", "ab"},
      {"%1.4a", "0a0000ff", "nettype1:0a0000ff"},
      {"%9.2a", "020c", "nettype9:020c"},
      {"%11.0a", "00", "nettype11:"},
      {"%+6a", "0200 020c 7f000001", "tcp:127.0.0.1:524"},
      {"%+17.4a", "0200 020c 7f000001", "udp:127.0.0.1"},
      {"%+6a", "0a00 020c 00000000 00000000000000000000000000000001", "tcp6:::1:524"},
      {"%+a", "0600 0000abcd 0102030405f6 0451", "ipx:0000abcd:0102030405f6:0451"},
  };
  for (const auto& [pattern, bytes, expected] : cases) {
    const Bytes exact = hex(bytes).slice(0);
    EXPECT_EQ(format(pattern, exact.data()), expected);
  }
  EXPECT_EQ(format("%+a%9a", Bytes{}.u16(1).fill(32, 0x11).data(), nullptr),
            "nettype1:" + std::string(64, '1'));
}

TEST(Format, DumpsAsManyWholeLinesAsFit) {
  const Bytes data = Bytes{}.chars("0123456789abcde \x7Fxy").slice(0);
  const auto dump = [&](uint32_t room, uint32_t size, uint32_t unit) {
    char text[200];
    return std::string(text, DSsprintf(room, text, "%*.*D", size, unit, data.data()));
  };
  const std::string first = "\r\n0000  33323130 37363534 62613938 20656463 0123456789abcde.";
  EXPECT_EQ(dump(145, 19, 4), first + "\r\n0010  0079787F" + std::string(27, ' ') + " .xy\r\n");
  EXPECT_EQ(dump(144, 19, 4), first + "\r\n");
  EXPECT_EQ(dump(200, 2, 2), "\r\n0000  3130" + std::string(35, ' ') + " 01\r\n");
  EXPECT_EQ(dump(200, 2, 3), "\r\n0000  30 31" + std::string(42, ' ') + " 01\r\n");
  EXPECT_EQ(dump(200, 0, 1), "");
}

TEST(Format, GivesEachByteItsColour) {
  const auto colours = [](const char* pattern) {
    char text[32];
    uint8_t attributes[32];
    return Bytes(attributes, DSsprintfWithAttr(sizeof text, text, attributes, pattern, 0));
  };
  EXPECT_EQ(colours("a%+C%12.9Cbc%-Cd%3Ce"), hex("07 1c1c 07 03"));
  EXPECT_EQ(colours("%e."), Bytes{}.fill(7, 2).u8(7));
  EXPECT_EQ(colours("%-4Ca%+C%+C%+C%+C%+C%+C%+C%+C%+5Cb%-Cc"), hex("04 05 04"));
  ColorScreen = 0;
  EXPECT_EQ(colours("%12Ca%Cb"), hex("0f 07"));
  ColorScreen = 1;
}

TEST(Format, EncodesOnlyWhileSwitchedOn) {
  OwnRun run;
  const SprintfEncoder encoder = [](uint8_t byte, char* scratch, uint32_t size) -> const char* {
    snprintf(scratch, size, "(%02x)", byte);
    return byte == '<' || byte == ' ' ? scratch : nullptr;
  };
  run.table[SPRINTF_SLOT_ENCODER] = load<SprintfHandler>(&encoder);
  run.state.remaining = 22;
  DSsprintfWithInfo(&run.state, "<%N%3s%c%2d%O<%N%U", "a<", '<', 1, u"b<<");
  EXPECT_STREQ(run.text, "<(20)a(3c)(3c) 1<b(3c)");
}

TEST(Format, RunsACallersHandlers) {
  OwnRun run;
  run.table[SPRINTF_SLOT_LOWER_A + 'k' - 'a'] = [](int32_t letter, uint32_t width,
                                                   uint32_t precision, uint32_t flags,
                                                   SPRINTF_INFO* state, va_list* arguments) {
    DSsprintfWithInfo(state, "%c %u %u %x", letter, width, precision, flags);
    return va_arg(*arguments, int32_t);
  };
  run.state.useEscape = 1;
  run.state.escape = u'^';
  EXPECT_EQ(DSsprintfWithInfo(&run.state, "%-#03.2lk|%U|%+ hk never", 0, u"日", -1), 0);
  SetUnicodeStringHandler(run.table);
  DSsprintfWithInfo(&run.state, "|%9U", u"aé");
  EXPECT_STREQ(run.text, "k 3 2 59|^65E5|k 0 0 26|  a&#233;");
}

}  // namespace
}  // namespace vtx::test
