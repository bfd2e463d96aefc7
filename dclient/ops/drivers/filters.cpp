/*
 * Sets and reads two filters that share one blob format: the replication filter, exchanged with
 * the server through driver operations, and the integration driver filter, kept in a stream
 * attribute of the context's entry. Both setters build the blob with buildFilter before they send
 * or open anything, so a filter that cannot be built changes nothing. Both getters place a reader
 * on the class count and let deliverFilter decode from there. They differ in what precedes the
 * classes: one word in the server's reply, two in the stream.
 */
#include "dclient/ops/drivers/filters.h"

#include <algorithm>

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/ops/changes/one_attribute.h"
#include "dclient/ops/drivers/filter_blob.h"
#include "dclient/ops/drivers/operation.h"
#include "dclient/ops/streams/streams.h"

using namespace vtx;

namespace {

constexpr uint32_t kClearSize = 128;
constexpr uint32_t kReplyStep = 8192;

int32_t clearReplicationFilter(ContextHandle context) {
  Request request{context, Verb::VRSetOperation, kClearSize};
  request.u32(number(DriverOperation::ClearReplicationFilter));
  return request.send();
}

int32_t fetchReplicationFilter(Request& request) {
  // The request is cleared and written anew for each try, since the callback may run more than
  // once.
  return sendGrowing(request, kReplyStep, [](Request& fetch) {
    fetch.clear().u32(number(DriverOperation::ReplicationFilter));
  });
}

// The stream and member calls take names in the context's own character form, so the literal has
// to match CTX_UNICODE.
const void* filterAttribute(ContextHandle context) {
  if (hasAny(DCContextFlags(context), CTX_UNICODE)) return u"Valtrix-DriverFilter";
  return "Valtrix-DriverFilter";
}

int32_t openForWriting(ContextHandle context) {
  const void* attribute = filterAttribute(context);
  const int32_t error = DCOpenStream(context, attribute, STREAM_WRITE, nullptr);
  // Only a missing value leads to the second attempt; success and every other error go straight
  // back to the caller.
  if (error != ERR_NO_SUCH_VALUE) return error;
  // Any value brings the stream into being.
  VTX_TRY(DCAddMember(context, attribute, attribute));
  return DCOpenStream(context, attribute, STREAM_WRITE, nullptr);
}

int32_t writeBlob(ContextHandle context, const FilterBlob& blob) {
  uint32_t written = 0;
  VTX_TRY(DCWriteStream(context, 0, blob.length, blob.block.data(), &written));
  // A write that reports success but took fewer bytes is still an error, because the stream would
  // hold only part of a filter.
  return written == blob.length ? 0 : DSMakeError(ERR_INVALID_DATA_STREAM);
}

int32_t readBlob(ContextHandle context, uint32_t streamSize, FilterBlob& blob) {
  // Leaves `blob` without a block and with length 0.
  if (streamSize == 0) return 0;
  if (streamSize > kMaxGrownSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  VTX_TRY(blob.block.allocate(streamSize));
  return DCReadStream(context, 0, streamSize, blob.block.data(), &blob.length);
}

}  // namespace

int32_t DCSetReplicationFilter(ContextHandle context, uint32_t version, uint32_t /*reserved*/,
                               const void* const* filter) {
  // Clearing is an operation of its own and does not look at `filter`, which may then be null.
  if (version == REPLICATION_FILTER_CLEAR) return clearReplicationFilter(context);
  if (version != REPLICATION_FILTER_SET) return DSMakeError(ERR_INVALID_API_VERSION);
  FilterBlob blob;
  VTX_TRY(buildFilter(context, filter, blob));
  uint32_t replyLength = 0;
  // The blob serves as the whole request, because its first word, 0, is also
  // DriverOperation::ReplicationFilter. The reply is received into the same block, so the blob
  // must not be used as a filter afterwards.
  return DCRequest(context, number(Verb::VRSetOperation), blob.length, blob.block.data(),
                   blob.block.size(), &replyLength, blob.block.data());
}

int32_t DCGetReplicationFilter(ContextHandle context, uint32_t version, uint32_t* size,
                               void* buffer) {
  if (version != 0) return DSMakeError(ERR_INVALID_API_VERSION);
  if (size == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Request request{context, Verb::VRGetOperation, kReplyStep};
  VTX_TRY(fetchReplicationFilter(request));

  // The length may count the blob's first word, which the reply lacks. More is not believed.
  Reader reply = request.reply();
  // Taken before the length word is read, while remaining() still includes it. For a reply of 100
  // bytes the limit is 104: a stated length of 104 is kept, and one of 5000 becomes 104. The
  // length only steers the size reported to the caller; the reader itself ends with the reply.
  const auto longest = static_cast<uint32_t>(reply.remaining() + sizeof(uint32_t));
  const uint32_t length = std::min(reply.u32(), longest);
  return deliverFilter(context, reply, length, buffer, *size);
}

int32_t DCSetIntegrationDriverFilter(ContextHandle context, uint32_t /*reserved*/,
                                     const void* const* filter) {
  FilterBlob blob;
  VTX_TRY(buildFilter(context, filter, blob));
  VTX_TRY(openForWriting(context));
  const int32_t error = writeBlob(context, blob);
  // The stream is closed after a failed write too, and the error of the write then takes
  // precedence over that of closing.
  const int32_t closed = DCCloseStream(context);
  return error != 0 ? error : closed;
}

// The stream is read even for a buffer that is too small: only its names tell what is enough.
int32_t DCGetIntegrationDriverFilter(ContextHandle context, uint32_t* size, void* buffer) {
  if (size == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  uint32_t streamSize = 0;
  VTX_TRY(DCOpenStream(context, filterAttribute(context), STREAM_READ, &streamSize));
  FilterBlob blob;
  const int32_t error = readBlob(context, streamSize, blob);
  DCCloseStream(context);
  VTX_TRY(error);

  // The reader covers the bytes that were really read, which may be fewer than `streamSize`.
  // Skipping the operation word and the length word puts it on the class count.
  Reader classes{blob.block.data(), blob.length};
  classes.skip(2 * sizeof(uint32_t));
  return deliverFilter(context, classes, streamSize, buffer, *size);
}
