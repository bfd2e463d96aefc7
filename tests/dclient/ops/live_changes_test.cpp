// Changes and connections against the in-memory directory.

#include "tests/dclient/ops/changes_fixture.h"
#include "tests/support/directory/sample_fixture.h"

namespace vtx::test {
namespace {

class LiveChanges : public SampleTreeTest {
 protected:
  Bytes connectedAddress() const {
    Bytes address(32);
    TransportType type = 0;
    uint32_t length = 0;
    EXPECT_EQ(DDCGetConnectedAddress(context, &type, address.size(), &length, address.data()), 0);
    return address.slice(0, length);
  }
};

TEST_F(LiveChanges, AnEntryIsCreatedChangedAndRemoved) {
  constexpr char16_t kCid[] = u"\\ACME\\O=Sales\\CN=Cid";
  const Photos photos{5, 30001};
  const auto storedPhotos = [&] {
    const auto locked = directory.lock();
    const Attribute* attribute = directory.at(kCid).attribute(u"Photos");
    return attribute != nullptr ? attribute->values : std::vector<Bytes>{};
  };
  std::vector values(photos.data(), photos.data() + photos.count());
  values.push_back({.syntax = SYNTAX_CLASS_NAME, .attribute = u"Object Class", .value = u"User"});

  ASSERT_EQ(resolve(sample::kSales, RESOLVE_WRITABLE), 0);
  ASSERT_EQ(DDCCreateEntry(context, u"CN=Cid", values.size(), values.data()), 0);
  EXPECT_TRUE(storedPhotos() == photos.contents());

  ASSERT_EQ(resolve(kCid, RESOLVE_WRITABLE), 0);
  EXPECT_EQ(DDCModifyEntry(context, photos.count(), photos.data()), ERR_DUPLICATE_VALUE);
  EXPECT_EQ(DDCRemoveAttribute(context, u"Photos"), 0);
  EXPECT_TRUE(storedPhotos().empty());
  EXPECT_EQ(DDCModifyEntry(context, photos.count(), photos.data()), 0);
  EXPECT_TRUE(storedPhotos() == photos.contents());

  EXPECT_EQ(DDCRemoveEntry(context), 0);
  EXPECT_EQ(resolve(kCid), ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(directory.beta.openIterations() + directory.gamma.openIterations(), 0U);
}

TEST_F(LiveChanges, AServerIsReachedByItsName) {
  ASSERT_EQ(DDCConnectToServerByName(context, u"\\ACME\\O=Servers\\CN=Gamma"), 0);
  EXPECT_EQ(connectedAddress(), directory.gamma.address());
  EXPECT_EQ(DDCConnectToServerByName(context, u"\\ACME\\CN=Nobody"), ERR_NO_SUCH_ENTRY);
}

TEST_F(LiveChanges, OtherReplicasAreAskedForAServersAddressesAsTheIdentity) {
  EXPECT_EQ(DDCConnectToServerByName(context, sample::kAnn), ERR_INVALID_IDENTITY);
  ASSERT_EQ(resolve(sample::kAdmin, RESOLVE_WRITABLE), 0);
  ASSERT_EQ(DDCLogin(context, "admin-secret"), 0);
  EXPECT_EQ(DDCConnectToServerByName(context, sample::kAnn), ERR_NO_SUCH_ATTRIBUTE);

  ASSERT_EQ(connect(context, directory.beta), 0);
  directory.on(Verb::Read, [&](VerbCall& call) {
    if (&call.server != &directory.gamma) throw Refusal{ERR_NO_SUCH_VALUE};
    call.reply.words({kNone, 1, 1, 12}).string(u"Network Address").align().u32(1);
    call.reply.counted(directory.alpha.referral().slice(4));
  });
  ASSERT_EQ(DDCConnectToServerByName(context, sample::kAnn), 0);
  EXPECT_EQ(connectedAddress(), directory.alpha.address());
}

TEST_F(LiveChanges, AServerCannotMakeTheListOfReplicasGrowForEver) {
  constexpr uint32_t kEntryWithReplicas = 6;
  const uint32_t admin = directory.alpha.idOf(sample::kAdmin);
  std::atomic<uint32_t> room = 0;
  directory.on(Verb::ResolveName, [&](VerbCall& call) {
    room = call.replyRoom;
    call.reply.words({kEntryWithReplicas, ADDRESSES_INCOMPLETE, admin, 1});
    call.reply.raw(directory.alpha.referral());
  });
  EXPECT_EQ(DDCConnectToServerByName(context, sample::kAdmin), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(room, 1U << 20);
}

}  // namespace
}  // namespace vtx::test
