#include "dclient/ops/backup/backup.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/ops/backup/protection.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/server_iteration.h"

using namespace vtx;

namespace {

constexpr uint32_t kSmallestHint = 63 * 1024;
constexpr uint32_t kLargestHint = 64 * 1024;
constexpr size_t kPageValueOffset = 3 * sizeof(uint32_t);

uint32_t bufferSize(uint32_t hint) {
  return hint < kSmallestHint ? kSmallestHint + kPageOverhead : std::min(hint, kLargestHint);
}

int32_t askForPage(Request& request, uint32_t handle, uint32_t entryID,
                   const Protection& protection) {
  const auto attempt = [&](uint32_t version) {
    request.version(version).u32(handle).u32(entryID).data(protection.wrappedPassword);
    if (version >= kBackupVersionWithOption) request.u32(protection.option ? 1 : 0);
    return request.send();
  };
  if (protection.option) return attempt(kBackupVersionWithOption);
  const uint32_t older = protection.wrappedPassword.empty() ? 0 : kBackupVersionWithPassword;
  return tryVersions({kBackupVersionWithOption, older}, attempt);
}

template <class Deliver>
int32_t backUp(ContextHandle context, uint32_t sizeHint, const Protection& protection,
               Deliver deliverPage) {
  // A callback may move the context to another entry.
  const uint32_t entryID = DCContextEntryID(context);
  Request request{context, Verb::BackupEntry, bufferSize(sizeHint)};
  ServerIteration pages{context, Verb::BackupEntry};
  do {
    VTX_TRY(askForPage(request, pages.handle(), entryID, protection));
    Reader reply = request.reply();
    VTX_TRY(pages.advance(reply));
    const ByteView page = Reader{reply}.rest();
    const uint32_t value =
        protection.wrappedPassword.empty() ? 0 : reply.skip(kPageValueOffset).u32();
    VTX_TRY(pageError(reply));
    VTX_TRY(deliverPage(page, value));
    VTX_TRY(pages.checkProgress(!page.empty()));
  } while (pages.more());
  return 0;
}

}  // namespace

int32_t DCBackupEntryToCB(ContextHandle context, uint32_t sizeHint, DCBackupCallback callback,
                          void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return backUp(context, sizeHint, Protection{}, [&](ByteView page, uint32_t /*value*/) {
    return callback(context, size32(page), page.data(), user);
  });
}

int32_t DCBackupEntryWithPassToCB(ContextHandle context, uint32_t sizeHint,
                                  DCBackupWithPassCallback callback, void* user,
                                  const char* password) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Protection protection;
  VTX_TRY(prepareProtection(context, password, protection));
  return backUp(context, sizeHint, protection, [&](ByteView page, uint32_t value) {
    return callback(context, size32(page), page.data(), user, value);
  });
}
