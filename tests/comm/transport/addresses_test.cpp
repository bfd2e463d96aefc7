#include <thread>

#include <gmock/gmock.h>

#include "comm/transport/address_buffer.h"
#include "comm/transport/address_types.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"
#include "dsutil/memory/owned.h"
#include "tests/comm/tables_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(SameAddress, ComparesEveryByteOfAKnownType) {
  for (const auto& [type, size] : {std::pair{TRANSPORT_IPX, 12},
                                   {TRANSPORT_UDP, 6},
                                   {TRANSPORT_TCP, 6},
                                   {TRANSPORT_UDP6, 18},
                                   {TRANSPORT_TCP6, 18}}) {
    const Bytes address = pattern(size);
    Bytes other = address;
    EXPECT_TRUE(SameAddress(type, address.data(), type, other.data()));
    EXPECT_FALSE(SameAddress(type, address.data(), type ^ 1, other.data()));
    ++other.back();
    EXPECT_FALSE(SameAddress(type, address.data(), type, other.data()));
  }
  EXPECT_FALSE(SameAddress(TRANSPORT_IP, "abcd", TRANSPORT_IP, "abcd"));
}

TEST(AddressBuffer, PacksFromBothEndsAndCountsWhatDoesNotFit) {
  constexpr uint32_t kEach = sizeof(NCADDRESS) + 6;
  for (const uint32_t size : {0U, 2 * kEach - 1, 2 * kEach}) {
    Bytes buffer(size);
    uint32_t needed = 0;
    uint32_t count = 0;
    for (const uint32_t number : {1, 2, 3})
      NCAddAddressToBuffer(TRANSPORT_TCP, 6, server(number).data(), 10 * number, size, &needed,
                           &count, buffer.data());
    EXPECT_EQ(needed, 3 * kEach);
    ASSERT_EQ(count, size / kEach);

    for (uint32_t index = 0; index < count; ++index) {
      const auto record = load<NCADDRESS>(&buffer[index * sizeof(NCADDRESS)]);
      EXPECT_THAT(record, testing::FieldsAre(TRANSPORT_TCP, 0, 10 * (index + 1), 6,
                                             &buffer[size - 6 * (index + 1)]));
      EXPECT_EQ(Bytes(record.data, 6), server(index + 1));
    }
  }
}

TEST(AddressBuffer, SkipsDuplicatesAndGoesOnAfterASort) {
  NCADDRESS memory[8] = {};
  AddressBuffer first{byteSpan(memory, sizeof memory)};
  for (const uint32_t number : {1, 2, 1})
    ASSERT_TRUE(first.add({TRANSPORT_TCP, server(number)}, 0));
  EXPECT_EQ(first.bytesNeeded(), 2 * (sizeof(NCADDRESS) + 6));
  std::swap(memory[0], memory[1]);

  AddressBuffer second{byteSpan(memory, sizeof memory), first.count()};
  ASSERT_TRUE(second.add({TRANSPORT_UDP, server(1)}, 0));
  EXPECT_EQ(second.count(), 3);
  EXPECT_TRUE(second.contains({TRANSPORT_TCP, server(2)}));
}

class BadAddressCache : public TablesTest {
 protected:
  static void add(uint32_t number) { NCAddAddrToBAC(TRANSPORT_TCP, 6, server(number).data()); }
  static void remove(uint32_t number) {
    NCRemoveAddrFromBAC(TRANSPORT_TCP, 6, server(number).data());
  }
  static bool holds(uint32_t number) {
    return NCAddressIsInBAC(TRANSPORT_TCP, 6, server(number).data());
  }

  static std::vector<uint32_t> indexes(int32_t start = -1, int32_t batch = 2) {
    std::vector<uint32_t> seen;
    const auto note = [](uint32_t index, uint32_t, TransportType, uint32_t, const uint8_t*,
                         void* user) {
      static_cast<std::vector<uint32_t>*>(user)->push_back(index);
      return 0;
    };
    EXPECT_EQ(NCBadAddressCacheToCB(start, note, &seen, batch), 0);
    return seen;
  }
};

TEST_F(BadAddressCache, KeepsButHidesItsRecordsWhileClosed) {
  add(1);
  const std::pair<int32_t, bool> steps[] = {
      {BAC_CLOSE, false}, {BAC_OPEN, true},  {BAC_CLOSE_AT_CONSOLE, false},
      {BAC_CLOSE, false}, {BAC_OPEN, false}, {BAC_FORCE_OPEN, true}};
  for (const auto& [mode, open] : steps) {
    NCSetDisableBAC(mode);
    EXPECT_EQ(NCBadAddressCacheEnabled(), open);
    EXPECT_EQ(holds(1), open);
    if (open) continue;
    add(2);
    remove(1);
  }
  EXPECT_FALSE(holds(2));

  stop();
  NCSetDisableBAC(BAC_FORCE_OPEN);
  NCResetBAC();
  add(1);
  EXPECT_FALSE(holds(1));
  EXPECT_THAT(indexes(), ElementsAre());
}

TEST_F(BadAddressCache, RemovesEveryAddressOfAHost) {
  const std::string ipv6 = "0a000001 00000000 00000000 00000002";
  const std::pair<TransportType, std::string> cached[] = {
      {TRANSPORT_TCP, "020c 0a000001"}, {TRANSPORT_UDP, "0001 0a000001"},
      {TRANSPORT_IP, "0a000001"},       {TRANSPORT_TCP, "020c 0a000002"},
      {TRANSPORT_TCP6, "020c" + ipv6},  {TRANSPORT_IPX, "0a000001 000000000000 0451"}};
  const struct {
    TransportType type;
    std::string address;
    std::vector<uint32_t> left;
  } cases[] = {
      {TRANSPORT_UDP, "03e7 0a000001", {3, 4, 5}},
      {TRANSPORT_IP, "0a000001", {3, 4, 5}},
      {TRANSPORT_UDP6, "03e7" + ipv6, {0, 1, 2, 3, 5}},
      {TRANSPORT_IPX, "0a000001 000000000000 ffff", {0, 1, 2, 3, 4}},
      {TRANSPORT_TCP, "020c 0a00", {0, 1, 2, 3, 4, 5}},
      {TRANSPORT_NAME, "0a000001", {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& [type, address, left] : cases) {
    NCResetBAC();
    for (const auto& [cachedType, digits] : cached)
      NCAddAddrToBAC(cachedType, size32(hex(digits)), hex(digits).data());
    NCRemoveAddrFromBAC(type, size32(hex(address)), hex(address).data());
    EXPECT_EQ(indexes(), left) << address;
  }
}

TEST_F(BadAddressCache, DropsRemovedRecordsWhenItGrows) {
  constexpr uint32_t kFit = 4096 / (sizeof(NCADDRESS) + 6);
  for (uint32_t number = 0; number < 2 * kFit; ++number) add(number / 2);
  remove(0);
  {
    const FailingAllocation failure;
    add(kFit);
  }
  EXPECT_FALSE(holds(kFit));
  EXPECT_EQ(indexes().front(), 1);

  add(kFit);
  EXPECT_EQ(indexes().front(), 0);
  for (uint32_t number = 0; number <= kFit; ++number) EXPECT_EQ(holds(number), number != 0);

  const TraceCapture capture;
  NCPrintClientState();
  EXPECT_THAT(capture.text(), HasSubstr("Address Count = " + std::to_string(kFit)));
  EXPECT_THAT(capture.text(), HasSubstr("Cache Size = 8192"));
  EXPECT_THAT(capture.text(), HasSubstr("Address tcp:10.0.0.1:524"));
}

TEST_F(BadAddressCache, IsWalkedInBatchesUntilTheCallbackStops) {
  for (const uint32_t number : {0, 1, 2, 3}) add(number);
  remove(2);
  EXPECT_THAT(indexes(-1, 0), ElementsAre(0, 1, 3));
  EXPECT_THAT(indexes(1, 1), ElementsAre(1, 3));

  const auto stopAtSecond = [](uint32_t index, uint32_t, TransportType, uint32_t length,
                               const uint8_t* address, void*) {
    EXPECT_EQ(Bytes(address, length), server(index));
    return index == 0 ? 0 : static_cast<int32_t>(index) + 6;
  };
  EXPECT_EQ(NCBadAddressCacheToCB(0, stopAtSecond, nullptr, 1), 7);
}

TEST_F(BadAddressCache, IsResetEveryHalfHour) {
  for (const auto& [now, kept] : {std::pair{10, false}, {1810, true}, {1811, false}}) {
    add(1);
    secondsUp = now;
    NCResetBACIfNeeded();
    EXPECT_EQ(holds(1), kept) << now;
  }
}

TEST_F(BadAddressCache, MayChangeDuringAWalk) {
  std::jthread writer{[] {
    for (uint32_t number = 1; number <= 600; ++number)
      number % 200 == 0 ? NCResetBAC() : add(number);
  }};
  for (int walk = 0; walk < 100; ++walk) indexes(0, 1);
  writer.join();
  EXPECT_THAT(indexes(), ElementsAre());
}

using LocalReferral = BadAddressCache;

int32_t setLocal(TransportType type, uint32_t number) {
  const Bytes referral = Bytes{}.u32(1).u32(type).counted(server(number));
  return NCSetLocalServerReferral(reinterpret_cast<const Referral*>(referral.data()));
}

TEST_F(LocalReferral, IsNeverABadAddress) {
  add(1);
  ASSERT_EQ(setLocal(TRANSPORT_TCP, 1), 0);
  EXPECT_FALSE(holds(1));
  add(1);
  EXPECT_FALSE(holds(1));

  ASSERT_EQ(setLocal(TRANSPORT_TCP, 2), 0);
  add(1);
  EXPECT_TRUE(holds(1));
}

TEST_F(LocalReferral, StaysWhenItCannotBeReplaced) {
  Owned<Referral> copy;
  ASSERT_EQ(NCGetLocalServerReferral(OutPointer{copy}), 0);
  EXPECT_EQ(copy, nullptr);

  ASSERT_EQ(setLocal(TRANSPORT_TCP, 1), 0);
  EXPECT_EQ(NCSetLocalServerReferral(nullptr), 0);
  EXPECT_EQ(setLocal(TRANSPORT_UDP, 2), ERR_INVALID_TRANSPORT);
  {
    const FailingAllocation failure;
    EXPECT_EQ(setLocal(TRANSPORT_TCP, 2), ERR_INSUFFICIENT_MEMORY);
  }
  ASSERT_EQ(NCGetLocalServerReferral(OutPointer{copy}), 0);
  EXPECT_TRUE(AddressIsInReferral(TRANSPORT_TCP, 6, server(1).data(), copy.get()));
  EXPECT_TRUE(NCHasReferral());

  stop();
  EXPECT_FALSE(NCHasReferral());
}

}  // namespace
}  // namespace vtx::test
