#include <algorithm>
#include <atomic>

#include "comm/connection/properties.h"
#include "comm/wrq/functions.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/connection_use.h"
#include "dclient/core/messages/exchange.h"
#include "dclient/core/messages/fragments.h"
#include "dclient/core/messages/message_dump.h"
#include "dsutil/codecs/crc.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"
#include "dsutil/tables/verb.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

LocalAgentFunction LocalAgentShortcut = nullptr;
uint32_t ClientCRCErrors = 0;

namespace {

constexpr uint32_t kMessageOption = 0x80000000;
constexpr uint32_t kMessageHasCRC = 0x40000000;
// Stands in the verb's place in the CRC form, so that a server without that form refuses it.
constexpr uint32_t kCRCMarker = 254;

constexpr uint32_t kPlainHeaderSize = 20;
constexpr uint32_t kCRCHeaderSize = 28;
// The message length counts what follows its own field.
constexpr uint32_t kUncountedHeaderSize = 8;
constexpr uint32_t kMaxAttempts = 3;

// Calls `visit` with each fragment's share of the first `length` bytes.
template <class Visit>
void forEachFilled(Fragments fragments, uint64_t length, Visit visit) {
  for (const NCFRAGMENT& fragment : fragments) {
    const auto share = static_cast<size_t>(std::min<uint64_t>(fragment.length, length));
    visit(byteSpan(fragment.data, share));
    length -= share;
  }
}

uint32_t crcOf(ByteView header, Fragments data, uint64_t length) {
  uint32_t crc = updateCRC(0, header);
  forEachFilled(data, length, [&](ByteView bytes) { crc = updateCRC(crc, bytes); });
  return crc;
}

// A header and the caller's fragments after it.
class Message {
 public:
  Message(ByteView header, Fragments data)
      : fragments_{fragmentOf(header)}, count_(1 + data.size()) {
    std::copy(data.begin(), data.end(), fragments_.begin() + 1);
  }
  operator Fragments() const { return {fragments_.data(), count_}; }

 private:
  std::array<NCFRAGMENT, 1 + kMaxWRQFragments> fragments_;
  size_t count_;
};

// One verb on its way to a server and back.
class VerbExchange {
 public:
  VerbExchange(ContextHandle handle, DContext& context, uint32_t verb, Fragments request,
               Fragments reply)
      : handle_(handle), context_(context), verb_(verb), request_(request), reply_(reply) {}

  int32_t run() {
    if (requiredProtection(context_) != 0) VTX_TRY(DCCheckConnSecurity(handle_));
    const LocalAgentFunction agent = std::atomic_ref{LocalAgentShortcut}.load();
    if (context_.has(CTX_LOCAL_ONLY))
      return agent != nullptr ? callAgent(agent) : DSMakeError(ERR_SYSTEM_FAILURE);

    uint32_t flags = 0;
    VTX_TRY(NCGetConnectionInfo(context_.connection, nullptr, nullptr, &flags, &packetSize_));
    if (packetSize_ <= kReplyPacketHeaderSize) return DSMakeError(ERR_TRANSPORT_FAILURE);
    if (agent != nullptr && mayBypassNetwork(flags)) return callAgent(agent);
    return reply_.size() < kMaxSlices ? send() : sendWithJoinedReply();
  }

  uint32_t replyLength() const { return replyLength_; }

 private:
  uint32_t messageFlags() const { return bitsIf(context_.has(CTX_MESSAGE_OPTION), kMessageOption); }

  // The server's end of a connection that signs must see its session key arrive.
  bool mayBypassNetwork(uint32_t connectionFlags) const {
    return hasAny(connectionFlags, CONN_LOCAL) &&
           !(verb_ == number(Verb::FinishAuthentication) && hasAny(connectionFlags, CONN_SIGNING));
  }

  int32_t callAgent(LocalAgentFunction agent) {
    int32_t connectionNumber = 0;
    int32_t taskNumber = 0;
    VTX_TRY(DCGetContextRemoteInfo(handle_, &connectionNumber, &taskNumber));
    uint32_t length = 0;
    const int32_t result =
        agent(connectionNumber, taskNumber, messageFlags(), verb_, size32(request_),
              request_.data(), size32(reply_), reply_.data(), &length);
    if (result == ERR_BAD_STATION_NUMBER)
      NCGetConnectionEntryID(context_.connection, connectionNumber, nullptr);
    if (length > totalLength(reply_)) return result != 0 ? result : DSMakeError(ERR_REMOTE_FAILURE);
    replyLength_ = length;
    return result;
  }

  // One packet cannot be received into so many pieces.
  int32_t sendWithJoinedReply() {
    Secret joined;
    VTX_TRY(joined.allocate(totalLength(reply_)));
    const NCFRAGMENT whole = fragmentOf(joined);
    const Fragments pieces = std::exchange(reply_, Fragments{&whole, 1});
    const int32_t result = send();
    reply_ = pieces;
    Reader received{joined};
    forEachFilled(pieces, replyLength_,
                  [&](ByteSpan piece) { copyBytes(piece.data(), received.bytes(piece.size())); });
    return result;
  }

  int32_t send() {
    const ConnectionUse use{context_};
    if (context_.has(CTX_CRC)) {
      VTX_TRY(transmit(use, true));
      if (!refusedCRCForm()) return acceptReply(true);
      context_.flags[CTX_SET_GENERAL] &= ~CTX_CRC;
    }
    VTX_TRY(transmit(use, false));
    return acceptReply(false);
  }

  // Once reply data has arrived it may lie where the request did, so there is no second attempt.
  int32_t transmit(const ConnectionUse& use, bool withCRC) {
    std::array<uint8_t, kCRCHeaderSize> header;
    const Message request{writeHeader(header, withCRC), request_};
    const Message reply{byteView(&replyHeader_, replyHeaderSize(withCRC)), reply_};
    for (uint32_t attempt = 1;; ++attempt) {
      progress_ = {};
      const int32_t error = exchangeMessage(use, packetSize_, request, reply, progress_);
      if (error != ERR_TRANSPORT_MODIFIED || attempt == kMaxAttempts || progress_.received > 0)
        return error;
    }
  }

  ByteView writeHeader(ByteSpan bytes, bool withCRC) const {
    const auto requestLength = static_cast<uint32_t>(totalLength(request_));
    Writer header{bytes};
    header.u32(packetSize_ - kReplyPacketHeaderSize)
        .u32((withCRC ? kCRCHeaderSize : kPlainHeaderSize) - kUncountedHeaderSize + requestLength)
        .u32(messageFlags() | bitsIf(withCRC, kMessageHasCRC));
    const Placeholder crc = withCRC ? header.u32(kCRCMarker).placeholder() : Placeholder{};
    header.u32(verb_).u32(static_cast<uint32_t>(totalLength(reply_)));
    if (withCRC) crc.set(crcOf(header.written(), request_, requestLength));
    return header.written();
  }

  uint32_t replyHeaderSize(bool withCRC) const {
    return withCRC ? sizeof replyHeader_ : sizeof replyHeader_.code;
  }

  bool refusedCRCForm() const {
    return progress_.received == sizeof replyHeader_.code &&
           (replyHeader_.code == ERR_INVALID_REQUEST || replyHeader_.code == ERR_OBSOLETE_API);
  }

  int32_t acceptReply(bool withCRC) {
    if (progress_.received < replyHeaderSize(withCRC)) return DSMakeError(ERR_REMOTE_FAILURE);
    replyLength_ = progress_.received - replyHeaderSize(withCRC);
    const ByteView code = byteView(&replyHeader_.code, sizeof replyHeader_.code);
    if (withCRC && crcOf(code, reply_, replyLength_) != replyHeader_.crc) {
      ++std::atomic_ref{ClientCRCErrors};
      return DSMakeError(ERR_CRC_FAILURE);
    }
    return replyHeader_.code == 0 && !progress_.sentAll ? DSMakeError(ERR_REMOTE_FAILURE)
                                                        : replyHeader_.code;
  }

  ContextHandle handle_;
  DContext& context_;
  uint32_t verb_;
  Fragments request_;
  Fragments reply_;
  uint32_t packetSize_ = 0;
  MessageProgress progress_;
  struct {
    int32_t code;
    uint32_t crc;
  } replyHeader_{};
  uint32_t replyLength_ = 0;
};

void dumpRequest(ContextHandle handle, uint32_t verb, Fragments request) {
  uint32_t index = 0;
  forEachFilled(request, UINT64_MAX, [&](ByteView bytes) {
    trace(TAG_HEX_DUMP, "%14CClient Request - Context: %08x, %v, Seqment: %d, Size:%x", handle,
          verb, index++, size32(bytes));
    dumpBytes(bytes);
  });
}

void dumpReply(ContextHandle handle, uint32_t verb, Fragments reply, uint32_t length,
               int32_t result) {
  if (length == 0) {
    trace(TAG_HEX_DUMP, "%14CClient Reply - Context: %08x, %v, Size:%x, %E", handle, verb, length,
          result);
    return;
  }
  uint32_t index = 0;
  forEachFilled(reply, length, [&](ByteView bytes) {
    trace(TAG_HEX_DUMP, "%14CClient Reply - Context: %08x, %v Seqment: %d, Size:%x, %E", handle,
          verb, index++, size32(bytes), result);
    dumpBytes(bytes);
  });
}

}  // namespace

void DCSetLocalAgentShortcut(LocalAgentFunction agent) {
  std::atomic_ref{LocalAgentShortcut} = agent;
}

int32_t DCFragRequest(ContextHandle handle, uint32_t verb, uint32_t requestCount,
                      const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
                      uint32_t* replyLength) {
  setIfWanted(replyLength, 0);
  if (requestCount > kMaxWRQFragments || replyCount > kMaxWRQFragments)
    return DSMakeError(ERR_FATAL);
  const Fragments out{request, requestCount};
  const Fragments in{reply, replyCount};
  if (std::max(totalLength(out), totalLength(in)) > UINT32_MAX - kCRCHeaderSize)
    return DSMakeError(ERR_INVALID_PARAMETER);

  return withContext(handle, [&](DContext& context) {
    if (dumpsWanted()) dumpRequest(handle, verb, out);
    VerbExchange exchange{handle, context, verb, out, in};
    const int32_t result = exchange.run();
    if (dumpsWanted()) dumpReply(handle, verb, in, exchange.replyLength(), result);
    setIfWanted(replyLength, exchange.replyLength());
    return result;
  });
}

int32_t DCRequest(ContextHandle handle, uint32_t verb, uint32_t requestLength, const void* request,
                  uint32_t replySize, uint32_t* replyLength, void* reply) {
  const NCFRAGMENT out = fragmentOf(byteView(request, requestLength));
  const NCFRAGMENT in{reply, replySize};
  const int32_t result = DCFragRequest(handle, verb, 1, &out, 1, &in, replyLength);
  if (result == 0) {
    trace(TAG_VCLN, TraceLevel::Detail, "request %v by context %08x %E", verb, handle, result);
  } else {
    trace(TAG_VCLN, TraceLevel::Detail, "request %v by context %08x ,cFlags=%08x , scflags=%08x %E",
          verb, handle, DCContextFlags(handle), DCContextFlagSet(handle, CTX_SET_SECURITY), result);
  }
  return result;
}
