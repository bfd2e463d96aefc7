/*
 * Asks the server for the values of one attribute and hands them out raw, as a single number or as
 * a referral. Every call writes its question with writeQuestion and takes the reply apart with
 * fetch, which leaves a reader on the first value. The two paged calls work in the caller's buffer
 * and pass the iteration handle back, so the caller goes on or closes it. The others use
 * fetchFirst, which closes an unfinished iteration itself, and so they need everything in one
 * page.
 */
#include "dclient/ops/entries/attribute_values.h"

#include "dclient/core/context/pending.h"
#include "dclient/core/messages/request.h"
#include "dclient/ops/paging/selection.h"
#include "dsutil/output.h"
#include "vtx/read.h"

using namespace vtx;

namespace {

// Each has room for a request with any attribute name.
constexpr uint32_t kSmallestSize = 94;
// The version 2 request also carries a flags word and a time stamp, so it needs more room than the
// plain one.
constexpr uint32_t kSmallestSizeWithStamp = 106;

constexpr uint32_t kAddressesStep = 4096;

// A reply with the values of one attribute.
struct Page {
  uint32_t syntax = 0;
  uint32_t count = 0;
  Reader values;
};

MessageWriter& writeQuestion(MessageWriter& request, uint32_t handle, const void* attribute) {
  // The selection is a null-ended list, here with a single name.
  const void* const names[] = {attribute, nullptr};
  return writeSelection(request.u32(handle).entryID().u32(INFO_VALUES), names);
}

// `unexpected` is the error for a reply that is about anything else.
int32_t fetch(Request& request, uint32_t& handle, Page& page,
              int32_t unexpected = ERR_REMOTE_FAILURE) {
  VTX_TRY(request.send());
  Reader reply = request.reply();
  // The handle changes only if the reply has one, so after a failed send the caller keeps the old
  // value. It is stored before the remaining checks: even when these fail, `handle` may name an
  // open iteration that still has to be closed.
  if (const uint32_t next = reply.u32(); reply.ok()) handle = next;
  const uint32_t infoType = reply.u32();
  const uint32_t attributeCount = reply.u32();
  if (infoType != INFO_VALUES || attributeCount != 1) reply.fail(unexpected);

  page.syntax = reply.u32();
  if (reply.string().size() > VTX_SCHEMA_NAME_SIZE) reply.fail(ERR_INSUFFICIENT_BUFFER);
  page.count = reply.align().u32();
  page.values = reply;
  return reply.error();
}

// Reads the first page, and tells the server that any others are not wanted.
int32_t fetchFirst(Request& request, const void* attribute, Page& page, bool& complete,
                   int32_t unexpected = ERR_REMOTE_FAILURE) {
  // If the request fails before a handle arrives, this value stays and `complete` comes out true.
  // Callers therefore look at the result before they look at `complete`.
  uint32_t handle = VTX_NO_ITERATION;
  writeQuestion(request.version(0), handle, attribute);
  const int32_t result = fetch(request, handle, page, unexpected);
  complete = handle == VTX_NO_ITERATION;
  if (!complete) DCCloseIteration(request.context(), handle, number(Verb::Read));
  return result;
}

// A referral is the values without their lengths, so it needs no more room than they take.
int32_t makeReferral(Page page, Referral** addresses) {
  Reader& values = page.values;
  // One word for the count, plus all that is left of the page. For 40 bytes of values that is 44,
  // and since each copied address drops the length word in front of it, the addresses fit.
  const auto size = static_cast<uint32_t>(sizeof page.count + values.remaining());
  PersistentReferral referral{static_cast<Referral*>(DMAllocPersist(size))};
  VTX_TRY(allocated(referral));

  Writer writer{referral.get(), size};
  writer.u32(page.count);
  for (uint32_t left = page.count; left > 0; --left) {
    const uint32_t length = values.align().u32();
    // The length comes from the server and is checked against the page. The address is then read
    // through a reader of its own, so that it cannot run on into the next value.
    if (length > values.remaining()) values.fail(ERR_REMOTE_FAILURE);
    Reader address{values.bytes(length)};
    writer.align().u32(address.u32());
    writer.data(address.data());
    // Leaving at the first error also bounds the loop when the count is larger than the page can
    // hold. `referral` frees the block on this path.
    VTX_TRY(values.check(address.error()).check(writer.error()).error());
  }
  *addresses = referral.release();
  return 0;
}

int32_t checkBuffer(const uint32_t* handle, uint32_t size, const void* buffer, uint32_t smallest) {
  // The size is tested first, so a null buffer given with size 0 is ERR_INSUFFICIENT_BUFFER, not
  // ERR_INVALID_PARAMETER.
  if (size < smallest) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  return handle == nullptr || buffer == nullptr ? DSMakeError(ERR_INVALID_PARAMETER) : 0;
}

}  // namespace

int32_t DCReadValues(ContextHandle context, uint32_t* handle, const void* attribute, uint32_t size,
                     void* buffer, uint32_t* syntax, uint32_t* count, uint32_t* bytesLeft,
                     const uint8_t** position) {
  VTX_TRY(checkBuffer(handle, size, buffer, kSmallestSize));
  // Request and reply both lie in the caller's buffer. That is why `*position` can point into it,
  // and why its values are lost once the buffer is used for the next page.
  Request request{context, Verb::Read, byteSpan(buffer, size)};
  writeQuestion(request.version(0), *handle, attribute);
  Page page;
  VTX_TRY(fetch(request, *handle, page));
  setIfWanted(syntax, page.syntax);
  setIfWanted(count, page.count);
  setIfWanted(bytesLeft, static_cast<uint32_t>(page.values.remaining()));
  setIfWanted(position, page.values.position());
  return 0;
}

int32_t DC2ReadValues(ContextHandle context, uint32_t* handle, const TIMESTAMP* timeStamp,
                      uint32_t flags, const void* attribute, uint32_t size, void* buffer,
                      uint32_t* syntax, uint32_t* count, const uint8_t** position,
                      const uint8_t** end) {
  VTX_TRY(checkBuffer(handle, size, buffer, kSmallestSizeWithStamp));
  Request request{context, Verb::Read, byteSpan(buffer, size)};
  writeQuestion(request.version(2).u32(flags), *handle, attribute);
  // The time stamp field is written in any case; a null argument stands for ZeroTimeStamp.
  request.align().timeStamp(timeStamp != nullptr ? *timeStamp : ZeroTimeStamp);
  Page page;
  VTX_TRY(fetch(request, *handle, page));
  setIfWanted(syntax, page.syntax);
  setIfWanted(count, page.count);
  setIfWanted(position, page.values.position());
  setIfWanted(end, page.values.position() + page.values.remaining());
  return 0;
}

int32_t DCGetWRQServerState(ContextHandle context, const void* attribute, uint32_t* state) {
  Request request{context, Verb::Read, kSmallestSize};
  Page page;
  bool complete = false;
  VTX_TRY(fetchFirst(request, attribute, page, complete));
  if (!complete) return DSMakeError(ERR_SYSTEM_FAILURE);
  // Skips the length word of the first value and reads the number behind it. `*state` is written
  // before the error is known, so it counts only when the call returns 0.
  setIfWanted(state, page.values.align().skip(sizeof(uint32_t)).u32());
  return page.values.error();
}

int32_t DCGetNetAddresses(ContextHandle context, const void* attribute, Referral** addresses) {
  if (addresses == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *addresses = nullptr;
  Request request{context, Verb::Read, kAddressesStep};
  // A referral needs all addresses in one page, so both a reply that does not fit and one that
  // leaves more pages lead to a larger request, begun again at the first page: 4096 bytes, then
  // 8192, then 12288. The loop ends with a complete page, another error or a failure to grow.
  while (true) {
    Page page;
    bool complete = false;
    const int32_t result = fetchFirst(request, attribute, page, complete, ERR_INVALID_RESPONSE);
    if (result != ERR_INSUFFICIENT_BUFFER) {
      VTX_TRY(result);
      // Tested before growing, so an attribute of the wrong syntax fails on its first page,
      // however many it has.
      if (page.syntax != SYNTAX_NET_ADDRESS) return DSMakeError(ERR_INVALID_RESPONSE);
      if (complete) return makeReferral(page, addresses);
    }
    VTX_TRY(request.growBy(kAddressesStep));
  }
}
