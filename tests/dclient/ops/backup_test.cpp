/*
 * Backs up an entry page by page through a callback and restores it chunk by chunk. Scripted
 * exchanges pin the bytes, the versions and the room of each request, while the in-memory servers
 * run the whole round trip and look at the passwords. An iteration handle ties the requests
 * together: kNone opens the iteration, each reply names the handle for the next request, and kNone
 * in a reply ends it. Where the library gives up midway, the script expects a closing request for
 * the open handle.
 */
#include "vtx/backup.h"

#include "tests/dclient/auth/login_fixture.h"

namespace vtx::test {
namespace {

constexpr uint32_t kNone = VTX_NO_ITERATION;
constexpr uint32_t kPageRoom = 65024;

struct Saved {
  std::vector<Bytes> pages;
  std::vector<uint32_t> values;
  // What the callback returns to the library; anything but 0 ends the backup and becomes its
  // result.
  int32_t result = 0;
};

int32_t saveWithValue(ContextHandle /*context*/, uint32_t length, const void* data, void* user,
                      uint32_t value) {
  auto& saved = *static_cast<Saved*>(user);
  saved.pages.emplace_back(data, length);
  saved.values.push_back(value);
  return saved.result;
}

int32_t save(ContextHandle context, uint32_t length, const void* data, void* user) {
  // The plain callback receives no value, so a 0 is noted to keep both lists equally long.
  return saveWithValue(context, length, data, user, 0);
}

class BackupTest : public ConnectedTest {
 protected:
  static Bytes page(uint32_t handle, uint32_t option = 0) {
    // The words are version, handle, entry, the length of an absent password and the option.
    return Bytes{}.words({3, handle, kEntryID, 0, option});
  }
  static Bytes chunk(uint32_t version, uint32_t flags, uint32_t handle, uint32_t option = 0) {
    Bytes request = Bytes{}.words({version, flags, handle, kEntryID}).string(u"CN=A").align();
    // The password's length came with version 2 and the option with version 3. In version 1 the
    // data follow the name directly.
    if (version > 1) request.u32(0);
    if (version > 2) request.u32(option);
    return request.counted(hex("01 02 03"));
  }
  static Bytes word(uint32_t value) { return Bytes{}.u32(value); }
  static VerbExchange tooNew(Verb verb, const Bytes& request, uint32_t room) {
    return {verb, request, room, {}, ERR_INVALID_API_VERSION};
  }

  std::function<int32_t()> backUp(uint32_t hint = 0) {
    return [this, hint] { return DDCBackupEntryToCB(context, hint, save, &saved); };
  }
  std::function<int32_t()> restore(uint32_t flags) {
    return [this, flags] { return DDCRestoreEntry(context, 1, str(u"CN=A"), flags, 3, "\1\2\3"); };
  }

  Saved saved;
};

TEST_F(BackupTest, SizesPagesAndClosesWhatItLeaves) {
  const Verb verb = Verb::BackupEntry;
  // The hint sets the room for the reply within limits: 1000 is too small and gives the usual
  // 65024, 64512 is taken as it is, and 70000 is cut to 65536.
  expectCalls({
      {"small hint", backUp(1000), verb, page(kNone), kPageRoom, word(kNone)},
      {"fitting hint", backUp(64512), verb, page(kNone), 64512, word(kNone)},
      {"large hint", backUp(70000), verb, page(kNone), 65536, word(kNone)},
  });
  const VerbExchange first{verb, page(kNone), kPageRoom, word(7)};
  // One byte cannot hold the handle that begins a reply, so the second page is refused, and handle
  // 7 from the first page still has to be closed.
  EXPECT_EQ(run(backUp(), {first, {verb, page(7), kPageRoom, hex("01")}, closing(7, verb)}),
            ERR_INVALID_RESPONSE);
  saved.result = 5;
  EXPECT_EQ(run(backUp(), {first, closing(7, verb)}), 5);
  EXPECT_EQ(DDCBackupEntryToCB(context, 0, nullptr, nullptr), ERR_INVALID_PARAMETER);
}

TEST_F(BackupTest, OptionForbidsOlderVersionsExceptInPlainBackup) {
  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_EXTENDED, CTXE_BACKUP_OPTION, 0), 0);
  // The option also asks the connection for TLS, which this server lacks.
  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_SECURITY, 0, CTXS_TLS), 0);
  const Verb verb = Verb::BackupEntry;
  // A plain backup sends the option as 0 even now, so it loses nothing by going back to version 0.
  // The two calls below send 1, which older versions have no word for, and so the first refusal is
  // final.
  EXPECT_EQ(run(backUp(), {tooNew(verb, page(kNone), kPageRoom),
                           {verb, Bytes{}.words({0, kNone, kEntryID, 0}), kPageRoom, word(kNone)}}),
            0);
  const auto withPass = [&] {
    return DDCBackupEntryWithPassToCB(context, 0, saveWithValue, &saved, nullptr);
  };
  EXPECT_EQ(run(withPass, {tooNew(verb, page(kNone, 1), kPageRoom)}), ERR_INVALID_API_VERSION);
  EXPECT_EQ(run(restore(0), {tooNew(Verb::RestoreEntry, chunk(3, 0, kNone, 1), 4)}),
            ERR_INVALID_API_VERSION);
}

TEST_F(BackupTest, OnlyTheFirstChunkFallsBackAndAnErrorEndsTheRestore) {
  const Verb verb = Verb::RestoreEntry;
  EXPECT_EQ(run(restore(RESTORE_MORE),
                {tooNew(verb, chunk(3, 1, kNone), 4), {verb, chunk(1, 1, kNone), 4, word(7)}}),
            0);
  // The context remembers handle 7 and version 1 from the call above. With an iteration open there
  // is no further fallback, and the error closes it, so the next restore begins again with kNone
  // and version 3.
  EXPECT_EQ(run(restore(RESTORE_MORE), {tooNew(verb, chunk(1, 1, 7), 4), closing(7, verb)}),
            ERR_INVALID_API_VERSION);
  // After the last chunk a handle in the reply is closed and the restore still succeeds. With more
  // chunks to come, a reply without a handle is an error.
  EXPECT_EQ(run(restore(0), {{verb, chunk(3, 0, kNone), 4, word(7)}, closing(7, verb)}), 0);
  EXPECT_EQ(run(restore(RESTORE_MORE), {{verb, chunk(3, 1, kNone), 4}}), ERR_INVALID_RESPONSE);
}

// Servers that give out `pages` and take chunks back, and note the password of each request.
class BackupRoundTripTest : public DirectoryLoginTest {
 protected:
  BackupRoundTripTest() {
    tree.on(Verb::BackupEntry, [this](VerbCall& call) {
      if (call.request.u32() > 2) throw Refusal{ERR_INVALID_API_VERSION};
      // The handle is the index of the page before, and kNone plus 1 wraps round to 0. For three
      // pages the requests carry kNone, 0 and 1, and the replies 0, 1 and kNone.
      const uint32_t index = call.request.u32() + 1;
      call.heldEntry();
      notePassword(call);
      call.reply.u32(index + 1 == pages.size() ? kNone : index).raw(pages.at(index));
    });
    tree.on(Verb::RestoreEntry, [this](VerbCall& call) {
      EXPECT_EQ(call.request.u32(), 3U);
      const uint32_t flags = call.request.u32();
      // The handle is the number of chunks taken so far, which exposes a chunk that is repeated or
      // left out.
      EXPECT_EQ(call.request.u32(), restored.empty() ? kNone : restored.size());
      call.heldEntry();
      EXPECT_EQ(call.request.string(), u"CN=Ann");
      call.request.align();
      notePassword(call);
      EXPECT_EQ(call.request.u32(), 0U);
      restored.push_back(call.request.counted());
      EXPECT_EQ(flags, restored.size() < pages.size() ? RESTORE_MORE : 0);
      call.reply.u32(flags == 0 ? kNone : restored.size());
    });
  }

  void notePassword(VerbCall& call) {
    const Bytes blob = call.request.counted();
    // A blob that cannot be decrypted is noted as BA D0, which matches no password used here, so
    // the comparison in roundTrip() fails instead of the server.
    passwords.push_back(
        blob.empty() ? blob
                     : peer.decryptWithPrivateKey(keys.privateKey, blob).value_or(hex("BA D0")));
  }

  void roundTrip(const char* password, Saved& saved) {
    auto locked = tree.lock();
    keys = giveKeyPair(tree, tree.at(u"\\ACME\\O=Servers\\CN=Beta"));
    locked.unlock();
    ASSERT_EQ(resolve(context, sample::kAnn), 0);
    ASSERT_EQ(DDCBackupEntryWithPassToCB(context, 0, saveWithValue, &saved, password), 0);
    ASSERT_EQ(resolve(context, sample::kSales), 0);
    for (const Bytes& page : saved.pages) {
      // The last page is known by its address, not its contents, as two pages may be equal.
      const uint32_t flags = &page == &saved.pages.back() ? 0 : RESTORE_MORE;
      ASSERT_EQ(
          DDCRestoreEntryWithPass(context, 0, "CN=Ann", flags, page.size(), page.data(), password),
          0);
    }
    locked.lock();
    EXPECT_EQ(restored, pages);
    // Three backup and three restore requests make six. The version 3 attempts that the backup
    // server refuses are not among them, since it throws before it notes the password.
    EXPECT_EQ(passwords, std::vector(6, Bytes{}.chars(password == nullptr ? "" : password)));
  }

  const CryptoPeer peer;
  KeyPair keys;
  // With a password the callback's value is the fourth word of a page, here 11, 12 and 13. The
  // second page has nothing after its four words, the least that is accepted.
  std::vector<Bytes> pages{Bytes{}.words({1, 2, 3, 11}).raw(pattern(5001)),
                           Bytes{}.words({1, 2, 3, 12}), Bytes{}.words({1, 2, 3, 13}).u8(9)};
  std::vector<Bytes> restored;
  std::vector<Bytes> passwords;
};

TEST_F(BackupRoundTripTest, RestoresThreeChunksWithoutPassword) {
  Saved saved;
  roundTrip(nullptr, saved);
  EXPECT_THAT(saved.values, testing::ElementsAre(0, 0, 0));
}

TEST_F(BackupRoundTripTest, RestoresThreeChunksWithPassword) {
  Saved saved;
  roundTrip("hush", saved);
  EXPECT_THAT(saved.values, testing::ElementsAre(11, 12, 13));

  auto locked = tree.lock();
  // One byte short of the four words that a page must begin with.
  pages = {pattern(15)};
  locked.unlock();
  EXPECT_EQ(DDCBackupEntryWithPassToCB(context, 0, saveWithValue, &saved, "hush"),
            ERR_INVALID_RESPONSE);
}

}  // namespace
}  // namespace vtx::test
