// A directory server that gives the replies that a test has queued, and keeps what it was asked.
//
//   server.reply(Bytes{}.u32(7));
//   server.refuse(ERR_NO_ACCESS);
//   ...
//   EXPECT_EQ(server.lastVerb().data, Bytes{}.words({0, 1}));
//
// It answers pings by itself, and these are not verbs.
#pragma once

#include <deque>

#include "tests/support/verb_layer.h"

namespace vtx::test {

// What a verb gets when the script has no reply for it.
inline constexpr int32_t kUnscripted = ERR_UNKNOWN_REQUEST;

class ScriptedServer : public WrqServer {
 public:
  explicit ScriptedServer(VerbOptions options = {}, WrqOptions wrqOptions = {});
  ~ScriptedServer() { stop(); }

  // Each of these answers one verb, in the order of the calls.
  void reply(Bytes data = {}) { queue(VerbReply{std::move(data)}); }
  void refuse(int32_t code) { queue(refusal(code)); }
  void queue(VerbReply reply);
  void queue(VerbHandler handler);

  // Answers the verbs that come while the queue is empty.
  void otherwise(VerbHandler handler);

  // The same for the packets of one WRQ function. With kWrqDirectory they take the place of the
  // server's own answer to a ping or a fragment.
  void replyRaw(uint8_t function, Bytes payload = {}, uint8_t completion = 0);
  void otherwiseRaw(uint8_t function, WrqHandler handler);

  // The verbs so far: all, their numbers alone, and the latest.
  std::vector<VerbRequest> verbs() const;
  std::vector<Verb> verbNumbers() const;
  VerbRequest lastVerb() const;

  // The payloads of one WRQ function so far.
  std::vector<Bytes> rawRequests(uint8_t function) const;

  // Queued replies of either kind that nobody has asked for yet.
  size_t unusedReplies() const;

  // Forgets the verbs and payloads so far, and the queued replies.
  void clear();

 private:
  template <class Handler>
  struct Script {
    Handler next();
    std::deque<Handler> queued;
    Handler standing;
  };

  VerbReply answerVerb(WrqConnection& connection, const VerbRequest& request);
  WrqReply answerPacket(WrqConnection& connection, const WrqRequest& request);

  const bool records_;
  const WrqHandler layer_;

  mutable std::mutex mutex_;  // guards the rest; never held while a handler runs
  Script<VerbHandler> verbScript_;
  std::map<uint8_t, Script<WrqHandler>> rawScripts_;
  std::vector<VerbRequest> verbs_;
  std::map<uint8_t, std::vector<Bytes>> rawRequests_;
};

}  // namespace vtx::test
