#include <random>

#include <gtest/gtest.h>

#include "dsutil/codecs/base64.h"
#include "dsutil/codecs/crc.h"
#include "dsutil/codecs/md4.h"
#include "dsutil/codecs/object_identifier.h"
#include "dsutil/random.h"
#include "tests/support/bytes.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

std::string repeated(std::string_view text, size_t times) {
  std::string result;
  while (times-- > 0) result += text;
  return result;
}

TEST(MD4, AgreesWithRFC1320) {
  const std::pair<std::string, const char*> vectors[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "043f8582f241db351ce627e153e7f0e4"},
      {repeated("1234567890", 8), "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& [text, expected] : vectors) {
    Bytes digest(MD4_DIGEST_SIZE);
    ATMD4DigestBuffer(text.data(), size32(text), digest.data());
    EXPECT_EQ(digest, hex(expected)) << text;
  }
}

TEST(MD4, CompressesOneRawBlockWithoutPadding) {
  Bytes start(MD4_DIGEST_SIZE);
  Bytes end(MD4_DIGEST_SIZE);
  ATMD4Init64(start.data());
  ATMD4Digest64(Bytes{}.u8(0x80).fill(63).data(), start.data(), end.data());
  EXPECT_EQ(end, hex("31d6cfe0d16ae931b73c59d7e0c089c0"));
}

TEST(CRC, HasTheStandardCheckValue) {
  EXPECT_EQ(~UpdateCRC(0xFFFFFFFF, 9, "123456789"), 0xCBF43926);
  EXPECT_EQ(UpdateCRC(7, 0, nullptr), 7U);
  EXPECT_EQ(static_cast<int32_t>(UpdateCRC(7, 1, nullptr)), ERR_SYSTEM_FAILURE);
}

TEST(CRC, AgreesWithTheBitwiseDefinitionAtEveryLength) {
  const Bytes data = pattern(300);
  uint32_t expected = 0x1234;
  for (uint32_t length = 1; length < data.size(); ++length) {
    expected ^= data[length];
    for (int bit = 0; bit < 8; ++bit)
      expected = (expected >> 1) ^ ((expected & 1) != 0 ? 0xEDB88320 : 0);
    ASSERT_EQ(UpdateCRC(0x1234, length, &data[1]), expected) << length;
  }
}

// The CRC one bit at a time, as its definition reads.
uint32_t bitwiseCRC(uint32_t crc, ByteView data) {
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
  }
  return crc;
}

TEST(CRC, EachWayAgreesWithTheBitwiseDefinitionAtAnyLengthAndAlignment) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::mt19937 random{17};
  Bytes data(kMiB + 16);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  const std::pair<const char*, CRCFunction> ways[] = {{"tables", tableCRC},
                                                      {"carry-less", carrylessCRC()}};
  const auto check = [&](size_t offset, size_t length) {
    const ByteView bytes = ByteView{data}.subspan(offset, length);
    const uint32_t crc = random();
    const uint32_t expected = bitwiseCRC(crc, bytes);
    for (const auto& [way, function] : ways) {
      if (function != nullptr) {
        ASSERT_EQ(function(crc, bytes), expected) << way << " at " << offset;
      }
    }
  };
  for (const size_t offset : {0, 1, 4, 7, 8, 13})
    for (size_t length = 0; length <= 300; ++length)
      ASSERT_NO_FATAL_FAILURE(check(offset, length)) << length;
  check(13, kMiB);
  if (carrylessCRC() == nullptr)
    GTEST_SKIP() << "no carry-less multiplication here: only the tables were checked";
}

TEST(Base64, AgreesWithRFC4648) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
  for (const auto& [data, expected] : vectors) {
    std::vector<char> text(DSBase64EncodeSize(size32(data)), '?');
    EXPECT_EQ(DSBase64Encode(data.data(), size32(data), text.data()), expected.size() + 1);
    EXPECT_EQ(text.data(), expected);
  }
}

TEST(ObjectIdentifier, RoundTrips) {
  const std::pair<const char*, Bytes> cases[] = {
      {"1.2.840.113549", hex("0606 2a 8648 86f70d")},
      {"2.39.0.4294967294", hex("0607 77 00 8fffffff7e")},
  };
  for (const auto& [dotted, expected] : cases) {
    Bytes der(expected.size());
    EXPECT_EQ(DSEncodeASN1oid(dotted, der.data(), size32(der) - 1), ERR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(DSEncodeASN1oid(dotted, der.data(), size32(der)), 0);
    EXPECT_EQ(der, expected);

    std::vector<char> text(strlen(dotted) + 10);
    EXPECT_EQ(DSDecodeASN1oid(0, size32(der), der.data(), size32(text) - 1, text.data()),
              ERR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(DSDecodeASN1oid(0, size32(der), der.data(), size32(text), text.data()), 0);
    EXPECT_STREQ(text.data(), dotted);
  }
}

TEST(ObjectIdentifier, RefusesWhatIsMalformedOrOverflows) {
  const std::string texts[] = {
      "",     "1.2",   "3.1.2",  "1.40.2",         "1.2.03",         "1.2.3.",
      "1..3", "1.2.x", "1.2.-3", "1.2.4294967295", "1.2.4294967297", "1.2" + repeated(".1", 255)};
  for (const std::string& text : texts) {
    Bytes der(400, 0xFF);
    EXPECT_EQ(DSEncodeASN1oid(text.c_str(), der.data(), size32(der)), ERR_INVALID_OID_FORMAT)
        << text;
    EXPECT_EQ(der[0], 0);
  }
  for (const char* digits :
       {"0402 2a01", "0601 2a", "0603 2a01", "0602 2a81", "0606 2a 9080808000", "06"}) {
    const Bytes der = hex(digits);
    char text[64];
    EXPECT_EQ(DSDecodeASN1oid(0, size32(der), der.data(), sizeof text, text),
              ERR_INVALID_OID_FORMAT)
        << digits;
  }
}

TEST(Random, FollowsItsSeed) {
  ds_rand_seed(521288629, 1);
  ds_rand_seed(0, 362436069);
  EXPECT_EQ(ds_rand(), 1168299085U);
}

}  // namespace
}  // namespace vtx::test
