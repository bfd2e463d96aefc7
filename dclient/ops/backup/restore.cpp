#include "dclient/ops/backup/restore.h"

#include "dclient/core/messages/request.h"
#include "dclient/ops/backup/protection.h"
#include "dclient/ops/paging/server_iteration.h"
#include "dsutil/bits.h"

using namespace vtx;

namespace {

constexpr uint32_t kHeaderSizeStep = 4096;
// The version, the flags, the handle and the chunk's length.
constexpr size_t kChunkOverhead = 4 * sizeof(uint32_t);

// What the first chunk settles for all. The context keeps it as one block, in which this record is
// followed by the encoded fields that lie between a request's handle and its chunk.
struct RestoreHeader {
  uint32_t version;
  uint32_t flags;
  uint32_t fieldsSize;

  ByteView fields() const { return byteView(this + 1, fieldsSize); }
};

int32_t makeHeader(ContextHandle context, uint32_t version, uint32_t flags, const void* rdn,
                   const Protection& protection, Owned<RestoreHeader>& header) {
  Request block{context, Verb::RestoreEntry, kHeaderSizeStep};
  for (;;) {
    block.value(RestoreHeader{.version = version, .flags = flags, .fieldsSize = 0});
    block.entryID().rdn(rdn).align();
    if (hasAny(flags, RESTORE_WITH_DN)) block.dn(nullptr).align();
    if (version >= kBackupVersionWithPassword) block.data(protection.wrappedPassword);
    if (version >= kBackupVersionWithOption) block.u32(protection.option ? 1 : 0);
    if (block.error() != ERR_INSUFFICIENT_BUFFER) break;
    VTX_TRY(block.growBy(kHeaderSizeStep));
  }
  VTX_TRY(block.error());

  header.reset(static_cast<RestoreHeader*>(allocate(block.offset())));
  VTX_TRY(allocated(header));
  copyBytes(header.get(), block.written());
  header->fieldsSize = static_cast<uint32_t>(block.offset() - sizeof(RestoreHeader));
  return 0;
}

// One call's share of a restore. Unless the context gets it back, it ends with this object.
class Restore {
 public:
  Restore(ContextHandle context, uint32_t handle, void* header)
      : context_(context),
        header_(static_cast<RestoreHeader*>(header)),
        iteration_(context, Verb::RestoreEntry, handle) {}

  bool begun() const { return header_ != nullptr; }

  int32_t begin(uint32_t version, uint32_t flags, const void* rdn, const Protection& protection,
                ByteView chunk) {
    VTX_TRY(makeHeader(context_, version, flags, rdn, protection, header_));
    return send(flags, flags != 0, chunk);
  }

  int32_t resume(bool more, ByteView chunk) {
    return send(more ? header_->flags | RESTORE_MORE : header_->flags & ~RESTORE_MORE, more, chunk);
  }

 private:
  int32_t send(uint32_t flags, bool more, ByteView chunk) {
    Request request{context_, Verb::RestoreEntry,
                    kChunkOverhead + header_->fieldsSize + chunk.size()};
    request.version(header_->version).u32(flags).u32(iteration_.handle());
    request.bytes(header_->fields()).data(chunk);
    VTX_TRY(request.send(sizeof(uint32_t)));

    Reader reply = request.reply();
    if (more || !hasAny(flags, RESTORE_WITH_DN)) VTX_TRY(iteration_.advance(reply));
    if (!more) return 0;
    return DCSetContextIterationInfo(context_, number(Verb::RestoreEntry), iteration_.release(),
                                     header_.release());
  }

  ContextHandle context_;
  Owned<RestoreHeader> header_;
  ServerIteration iteration_;
};

}  // namespace

int32_t DCRestoreEntry(ContextHandle context, uint32_t fallbackVersion, const void* rdn,
                       uint32_t flags, uint32_t length, const void* data) {
  return DCRestoreEntryWithPass(context, fallbackVersion, rdn, flags, length, data, nullptr);
}

int32_t DCRestoreEntryWithPass(ContextHandle context, uint32_t fallbackVersion, const void* rdn,
                               uint32_t flags, uint32_t length, const void* data,
                               const char* password) {
  uint32_t handle = VTX_NO_ITERATION;
  void* header = nullptr;
  VTX_TRY(DCGetContextIterationInfo(context, number(Verb::RestoreEntry), &handle, &header));
  Restore restore{context, handle, header};
  if (data == nullptr && length != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  const ByteView chunk = byteView(data, length);

  Protection protection;
  VTX_TRY(prepareProtection(context, password, protection));
  // A later chunk never falls back: it would begin a new restore without the chunks before it.
  if (restore.begun()) return restore.resume(flags != 0, chunk);

  const auto attempt = [&](uint32_t version) {
    return restore.begin(version, flags, rdn, protection, chunk);
  };
  if (protection.option) return attempt(kBackupVersionWithOption);
  return tryVersions({kBackupVersionWithOption, fallbackVersion}, attempt);
}
