#include <gtest/gtest.h>

#include "crypto/portable/function_table.h"
#include "crypto/portable/oxk_client_api.h"
#include "dsutil/bytes.h"
#include "tests/support/allocations.h"
#include "tests/support/kerberos.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

constexpr size_t kHeaderRoom = SecurityContext::kHeaderRoom;
constexpr size_t kTrailerRoom = SecurityContext::kTrailerRoom;
const Bytes kSigned = hex("2222 07 01 00 00 68");

// A message as the buffers that the API takes, with its data in `fragments` pieces.
struct Packet {
  explicit Packet(Bytes whole, size_t fragments = 1) : message(std::move(whole)) {
    const size_t size = message.size() - kHeaderRoom - kTrailerRoom;
    for (size_t index = 0; index < fragments; ++index) {
      const size_t start = size * index / fragments;
      data.push_back({size * (index + 1) / fragments - start, &message[kHeaderRoom + start]});
    }
  }

  Bytes payload() const {
    return message.slice(kHeaderRoom, message.size() - kHeaderRoom - kTrailerRoom);
  }

  Bytes message;
  Bytes signedBytes = kSigned;
  gss_buffer_desc signOnly{signedBytes.size(), signedBytes.data()};
  gss_buffer_desc header{kHeaderRoom, message.data()};
  gss_buffer_desc trailer{kTrailerRoom, &message[message.size() - kTrailerRoom]};
  std::vector<gss_buffer_desc> data;
};

// With stale bytes in its rooms, which must not reach the wire.
Bytes unwrapped(const Bytes& payload) {
  return Bytes{}.fill(kHeaderRoom, 0xEE).raw(payload).fill(kTrailerRoom, 0xEE);
}

struct GssProtection : testing::Test {
  int32_t encrypt(Packet& packet, bool level) {
    return api.encrypt(ends.initiator.get(), &packet.signOnly, packet.data.data(),
                       size32(packet.data), level, &packet.header, &packet.trailer);
  }
  int32_t decrypt(Packet& packet) {
    return api.decrypt(ends.initiator.get(), &packet.signOnly, packet.data.data(),
                       size32(packet.data), &confidential, &packet.header, &packet.trailer);
  }

  IOXKClientAPI& api = *OXKClientAPI::getInstance();
  KerberosRealm realm;
  ContextPair ends = realm.establish();
  bool confidential = false;
};

TEST_F(GssProtection, TalksToAKerberosPeerAtBothLevelsInTheSameRooms) {
  uint32_t header = 0;
  uint32_t trailer = 0;
  ASSERT_EQ(api.getHeaderTrailerLength(ends.initiator.get(), &header, &trailer), 0);
  ASSERT_EQ(header, 32u);
  ASSERT_EQ(trailer, 28u);

  const std::pair<size_t, size_t> shapes[] = {{0, 0}, {0, 1}, {1, 4}, {100, 1}, {5000, 9}};
  for (const bool level : {false, true}) {
    for (const auto& [size, fragments] : shapes) {
      SCOPED_TRACE(testing::Message() << level << ", " << size << " in " << fragments);
      const Bytes payload = pattern(size);

      Packet request{unwrapped(payload), fragments};
      ASSERT_EQ(encrypt(request, level), 0);
      EXPECT_EQ(request.header.length + request.trailer.length, kHeaderRoom + kTrailerRoom);
      const auto received = ends.acceptor.unwrap(kSigned, request.message);
      ASSERT_TRUE(received);
      EXPECT_EQ(received->data, payload);
      EXPECT_EQ(received->confidential, level);

      Packet reply{ends.acceptor.wrap(kSigned, payload, level), fragments};
      confidential = !level;
      ASSERT_EQ(decrypt(reply), 0);
      EXPECT_EQ(reply.payload(), payload);
      EXPECT_EQ(confidential, level);
    }
  }
}

TEST_F(GssProtection, RefusesAnyChangedByteAndItsOwnMessages) {
  for (const bool level : {false, true}) {
    const Bytes message = ends.acceptor.wrap(kSigned, pattern(20), level);
    for (size_t offset = 0; offset < message.size() + kSigned.size(); ++offset) {
      Packet reply{message};
      ++(offset < message.size() ? reply.message[offset]
                                 : reply.signedBytes[offset - message.size()]);
      EXPECT_GT(decrypt(reply), 0) << level << ", byte " << offset;
    }

    Packet reflected{unwrapped(pattern(20))};
    ASSERT_EQ(encrypt(reflected, level), 0);
    EXPECT_GT(decrypt(reflected), 0);
  }
}

TEST_F(GssProtection, ReportsLackOfRoomAndOfMemoryAndPadding) {
  Packet cramped{unwrapped(pattern(20))};
  --cramped.trailer.length;
  EXPECT_GT(encrypt(cramped, true), 0);
  EXPECT_EQ(cramped.message.back(), 0xEE);

  Packet scattered{unwrapped(pattern(20)), 10};
  const FailingAllocation failure;
  EXPECT_EQ(encrypt(scattered, true), ERR_INSUFFICIENT_MEMORY);

  auto& measure = OXKClientFunctionTable::getInstance()->gss.wrapIovLength;
  const auto real =
      std::exchange(measure, [](auto, auto, auto, auto, auto, auto buffers, int count) {
        for (gss_iov_buffer_desc& buffer : std::span(buffers, count)) {
          if (buffer.type == GSS_IOV_BUFFER_TYPE_PADDING) buffer.buffer.length = 8;
        }
        return OM_uint32{GSS_S_COMPLETE};
      });
  uint32_t length = 0;
  EXPECT_EQ(api.getHeaderTrailerLength(ends.initiator.get(), &length, &length), ERR_SYSTEM_FAILURE);
  measure = real;
}

TEST_F(GssProtection, AContextIsActiveFromItsEstablishmentToItsDeletion) {
  EXPECT_FALSE(api.context_active(realm.begin().get()));
  gss_ctx_id_t security = ends.initiator.release();
  EXPECT_TRUE(api.context_active(security));

  // The library stops this API before it ends its connections.
  OXKClientAPI::exit();
  uint32_t minor = 0;
  EXPECT_EQ(api.gss_delete_sec_context(&minor, &security, nullptr), 0);
  EXPECT_EQ(security, GSS_C_NO_CONTEXT);
  EXPECT_FALSE(api.context_active(security));
  Packet request{unwrapped(pattern(20))};
  EXPECT_GT(encrypt(request, true), 0);
}

}  // namespace
}  // namespace vtx::test
