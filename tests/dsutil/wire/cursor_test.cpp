#include "dsutil/wire/cursor.h"

#include <gtest/gtest.h>

#include "dsutil/wire/byte_order.h"
#include "dsutil/wire/writer.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

using Put = int32_t (*)(uint8_t**, const uint8_t*);
using Get = int32_t (*)(const uint8_t**, const uint8_t*);

TEST(WireCursor, WritersNeedExactlyTheirRoomAndStayPutWithoutIt) {
  static const TIMESTAMP kStamp{5, 1, 9};
  static const uint32_t kValues[] = {1, 2};
  const std::pair<Put, const char*> cases[] = {
      {[](auto** c, auto* l) { return WPutBoolean(c, l, 256); }, "01"},
      {[](auto** c, auto* l) { return WPutInt16(c, l, 0x102); }, "0201"},
      {[](auto** c, auto* l) { return WPutInt64(c, l, 0x102); }, "02010000"},
      {[](auto** c, auto* l) { return WPutTimeStamp(c, l, &kStamp); }, "05000000 0100 0900"},
      {[](auto** c, auto* l) { return WPutArray32(c, l, 2, kValues); },
       "02000000 01000000 02000000"},
      {[](auto** c, auto* l) { return WPutString(c, l, nullptr); }, "00000000"},
      {[](auto** c, auto* l) { return WPutString(c, l, u""); }, "02000000 0000"},
      {[](auto** c, auto* l) { return WPutURLAddress(c, l, u"A"); }, "4100 0000"},
      {[](auto** c, auto* l) { return WPutURLAddress(c, l, u""); }, "00000000"},
      {[](auto** c, auto* l) { return WPutReferral(c, l, nullptr); }, "00000000"},
      {[](auto** c, auto* l) { return WPutAlign32(c, l, *c - 5); }, "000000"},
  };
  for (const auto& [put, digits] : cases) {
    SCOPED_TRACE(digits);
    const Bytes expected = hex(digits);
    Bytes buffer(5 + expected.size(), 0xFF);
    uint8_t* const start = &buffer[5];
    uint8_t* cursor = start;
    EXPECT_EQ(put(&cursor, start + expected.size() - 1), ERR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(put(&cursor, start - 1), ERR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(cursor, start);
    EXPECT_EQ(put(&cursor, start + expected.size()), 0);
    EXPECT_EQ(Bytes(start, cursor - start), expected);
  }
}

TEST(WireCursor, ReadersCheckWhatTheySkip) {
  const std::pair<Get, const char*> cases[] = {
      {[](auto** c, auto* l) { return WGetTimeStamp(c, l, nullptr); }, "05000000 0100 0900"},
      {[](auto** c, auto* l) { return WGetString(c, l, 0, nullptr); }, "04000000 4100 0000"},
      {[](auto** c, auto* l) { return WGetURLAddress(c, l, 4, 0, nullptr); }, "4100 0000"},
      {[](auto** c, auto* l) { return WGetAlign32(c, l, *c - 1); }, "000000"},
  };
  for (const auto& [get, digits] : cases) {
    SCOPED_TRACE(digits);
    const Bytes message = Bytes{}.u8(0).raw(hex(digits));
    const uint8_t* const end = message.data() + message.size();
    const uint8_t* cursor = &message[1];
    EXPECT_EQ(get(&cursor, end - 1), ERR_INVALID_REQUEST);
    EXPECT_EQ(get(&cursor, cursor - 1), ERR_INVALID_REQUEST);
    ASSERT_EQ(cursor, &message[1]);
    EXPECT_EQ(get(&cursor, nullptr), 0);
    EXPECT_EQ(cursor, end);
  }
}

TEST(WireCursor, StringsAreCheckedAgainstTheMessageAndTheDestination) {
  const struct {
    const char* digits;
    uint32_t room;
    int32_t error;
    std::u16string_view text;
  } cases[] = {
      {"00000000", 2, 0, u""},
      {"00000000", 1, ERR_INSUFFICIENT_BUFFER},
      {"04000000 4100 0000", 4, 0, u"A"},
      {"04000000 4100 0000", 3, ERR_INSUFFICIENT_BUFFER},
      {"04000000 4100 4200", 8, ERR_INVALID_REQUEST},
      {"03000000 41 0000", 8, ERR_INVALID_REQUEST},
      {"feffffff 0000", 8, ERR_INVALID_REQUEST},
  };
  for (const auto& [digits, room, error, text] : cases) {
    const Bytes message = hex(digits);
    const uint8_t* cursor = message.data();
    char16_t output[] = u"????";
    EXPECT_EQ(WGetString(&cursor, cursor + message.size(), room, output), error) << digits;
    EXPECT_EQ(output, error == 0 ? text : u"????") << digits;
  }
}

TEST(WireCursor, CountedItemsStopAfterTheirCount) {
  const Bytes message = hex("03000000 0100");
  const uint8_t* const end = message.data() + message.size();
  const uint8_t* cursor = message.data();
  EXPECT_EQ(WGetData(&cursor, end, nullptr, nullptr), ERR_INVALID_REQUEST);
  EXPECT_EQ(cursor, &message[4]);

  const Bytes array = Bytes{}.words({2, 7, 8});
  uint32_t count = 0;
  uint32_t value = 0;
  cursor = array.data();
  EXPECT_EQ(WGetArray32(&cursor, cursor + array.size(), 1, &count, &value), ERR_INVALID_REQUEST);
}

TEST(Reader, KeepsItsFirstErrorAndRefusesCountsThatCannotBeTrue) {
  const Bytes message = Bytes{}.words({3, 7, 8});
  Reader reader{message};
  EXPECT_EQ(reader.count(4), 0U);
  EXPECT_EQ(reader.fail(ERR_INVALID_RESPONSE).u32(), 0U);
  EXPECT_EQ(reader.error(), ERR_INVALID_REQUEST);
}

TEST(Writer, PatchesSizesAndTakesBackWhatDidNotFit) {
  Bytes buffer(12);
  Writer writer{buffer};
  writer.sized([&] { writer.u8(1).align().be16(2); });
  const size_t mark = writer.offset();
  EXPECT_EQ(writer.u32(3).u8(4).error(), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(writer.rewind(mark).u16(5).error(), 0);
  EXPECT_EQ(buffer, hex("06000000 01000000 0002 0500"));
}

TEST(ByteOrder, TheWideBigEndianFormsRepeatOneWord) {
  Bytes bytes(8);
  PutHiLo64(258, bytes.data());
  EXPECT_EQ(bytes, hex("00000102 00000102"));
  EXPECT_EQ(GetHiLo64(hex("00000100 00000002").data()), 258U);
}

TEST(TimeStamps, AreOrderedByTheirFieldsUnsigned) {
  const TIMESTAMP rising[] = {{5, 1, 9}, {5, 2, 0}, {5, 2, 0x8000}, {0x80000000, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(CompareTimeStamps(&rising[i], &rising[j]), (i > j) - (i < j));
  }
}

}  // namespace
}  // namespace vtx::test
