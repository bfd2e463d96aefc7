#include "dsutil/wire/referral.h"

#include <gtest/gtest.h>

#include "dsutil/memory/owned.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

const Bytes kFirst = hex("020c 0a000001");
const Bytes kSecond = hex("020c 0a000002");
const Bytes kBoth =
    hex("02000000 09000000 06000000 020c0a000001 0000 08000000 06000000 020c0a000002");

int32_t add(Owned<Referral>& referral, TransportType type, const Bytes& address) {
  return AddAddressToReferral(OutPointer{referral}, type, size32(address), address.data());
}

Bytes contents(const Owned<Referral>& referral) {
  return {referral.get(), SizeOfReferral(referral.get())};
}

TEST(Referral, PadsBetweenAddressesButNotAfterTheLast) {
  Owned<Referral> referral;
  ASSERT_EQ(add(referral, TRANSPORT_TCP, kFirst), 0);
  ASSERT_EQ(add(referral, TRANSPORT_UDP, kSecond), 0);
  EXPECT_EQ(contents(referral), kBoth);

  const FailingAllocation failure;
  EXPECT_EQ(add(referral, TRANSPORT_TCP, kSecond), ERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(contents(referral), kBoth);
}

TEST(Referral, MergesWithoutDuplicatesAndComparesInAnyOrder) {
  const auto* both = reinterpret_cast<const Referral*>(kBoth.data());
  Owned<Referral> merged;
  ASSERT_EQ(add(merged, TRANSPORT_UDP, kSecond), 0);
  EXPECT_FALSE(SameReferral(merged.get(), both));

  ASSERT_EQ(AddReferralToReferral(OutPointer{merged}, both), 0);
  EXPECT_TRUE(SameReferral(merged.get(), both));
  EXPECT_FALSE(AddressIsInReferral(TRANSPORT_TCP, 6, kSecond.data(), merged.get()));
}

TEST(Referral, FindsTheFirstAddressOfAWantedType) {
  const auto* both = reinterpret_cast<const Referral*>(kBoth.data());
  const TransportType wanted[] = {TRANSPORT_TCP6, TRANSPORT_UDP};
  TransportType type = 0;
  uint32_t length = 0;
  const uint8_t* address = nullptr;
  ASSERT_EQ(WGetAddressFromReferral(both, 2, wanted, &type, &length, &address), 0);
  EXPECT_EQ(Bytes(address, length), kSecond);
  EXPECT_EQ(WGetAddressFromReferral(both, 1, wanted, &type, &length, &address),
            ERR_INVALID_TRANSPORT);
}

TEST(Referral, IsReadAtAnyOffsetAndRefusedWhenCutShort) {
  const Bytes message = Bytes{}.u8(0).raw(kBoth);
  for (size_t size = 1; size <= message.size(); ++size) {
    const Bytes received = message.slice(0, size);
    Reader reader{received};
    EXPECT_EQ(reader.skip(1).referral() != nullptr, size == message.size()) << size;
    EXPECT_TRUE(reader.atEnd());
  }
}

}  // namespace
}  // namespace vtx::test
