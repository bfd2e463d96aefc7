// The replies of stream, backup and restore verbs.
#include <memory>

#include "tests/fuzz/verbs/harness.h"
#include "vtx/backup.h"
#include "vtx/streams.h"

namespace vtx::fuzz {
namespace {

constexpr uint32_t kReadSize = 300;
constexpr uint8_t kData[200] = {1, 2, 3};

// A failed open returns at once, with nothing to close; after a successful one each path runs on
// to the close, even if a read fails.
void readStream(const Context& context) {
  uint32_t size = 0;
  if (DDCOpenStream(context, context.text(u"Login Script"), STREAM_READ, &size) != 0) return;
  const auto buffer = std::make_unique<uint8_t[]>(kReadSize);
  uint32_t got = 0;
  if (DDCReadStream(context, 0, kReadSize, buffer.get(), &got) == 0) {
    // The count comes from the call, so it is held against the 300 bytes of the buffer before it
    // serves as a length.
    if (got > kReadSize) fail("a read reports more bytes than were asked for");
    lookAt(buffer.get(), got);
  }
  // No count is asked for here, so there is no length by which to look at the buffer again.
  DDCReadStream(context, kReadSize, kReadSize, buffer.get(), nullptr);
  DDCCloseStream(context);
}

void writeStream(const Context& context) {
  if (DDCOpenStream(context, context.text(u"Login Script"), STREAM_READ_WRITE, nullptr) != 0)
    return;
  uint32_t written = 0;
  DDCWriteStream(context, 0, sizeof kData, kData, &written);
  // `written` starts at 0, so this also holds after a failed write that stored no count.
  if (written > sizeof kData) fail("a write reports more bytes than it had");
  DDCWriteStream(context, 10, 0, nullptr, nullptr);
  DDCCloseStream(context);
}

// The callback captures nothing and reaches `results` through the user pointer. What next()
// returns goes back to the verb, which is how backUp<1> stops it early.
template <uint32_t stopAfter = 0>
void backUp(const Context& context) {
  Results results{context, stopAfter};
  results.check(DDCBackupEntryToCB(
      context, 0,
      [](ContextHandle, uint32_t length, const void* data, void* user) {
        lookAt(data, length);
        return Results::of(user).next();
      },
      &results));
}

// With a password the call first looks for the server's public key.
template <bool withPassword>
void backUpWithPass(const Context& context) {
  // The callback keeps no state, hence the null user pointer, and returns 0 for each piece, so it
  // never stops the backup.
  DDCBackupEntryWithPassToCB(
      context, 1000,
      [](ContextHandle, uint32_t length, const void* data, void*, uint32_t) {
        lookAt(data, length);
        return 0;
      },
      nullptr, withPassword ? "secret" : nullptr);
}

void restore(const Context& context) {
  DDCRestoreEntry(context, 0, context.text(u"CN=Ann"), 0, sizeof kData, kData);
}

// The context keeps a restore in chunks from one call to the next.
void restoreInChunks(const Context& context) {
  const void* rdn = context.text(u"CN=Ann");
  // The order matters: the first chunk carries RESTORE_WITH_DN, the second still announces more,
  // and 0 marks the last. Each sends the same 200 bytes, and a failure ends the series.
  for (const uint32_t flags : {RESTORE_MORE | RESTORE_WITH_DN, RESTORE_MORE, 0U}) {
    if (DDCRestoreEntryWithPass(context, 2, rdn, flags, sizeof kData, kData, nullptr) != 0) return;
  }
}

constexpr VerbCall kCalls[] = {
    {"DDCReadStream", readStream},
    {"DDCWriteStream", writeStream},
    {"DDCBackupEntryToCB", backUp<>},
    {"DDCBackupEntryWithPassToCB", backUpWithPass<false>},
    {"DDCBackupEntryWithPassToCB with a password", backUpWithPass<true>},
    {"DDCRestoreEntry", restore},
    {"DDCRestoreEntryWithPass in chunks", restoreInChunks},
    {"DDCBackupEntryToCB stopped by its callback", backUp<1>},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
