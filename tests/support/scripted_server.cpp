#include "tests/support/scripted_server.h"

namespace vtx::test {

template <class Handler>
Handler ScriptedServer::Script<Handler>::next() {
  if (queued.empty()) return standing;
  Handler first = std::move(queued.front());
  queued.pop_front();
  return first;
}

ScriptedServer::ScriptedServer(VerbOptions options, WrqOptions wrqOptions)
    : WrqServer(wrqOptions),
      records_(wrqOptions.record),
      layer_(verbLayer(std::move(options), std::bind_front(&ScriptedServer::answerVerb, this))) {
  setHandler(std::bind_front(&ScriptedServer::answerPacket, this));
}

void ScriptedServer::queue(VerbReply reply) {
  queue([reply = std::move(reply)](WrqConnection&, const VerbRequest&) { return reply; });
}

void ScriptedServer::queue(VerbHandler handler) {
  const std::lock_guard lock{mutex_};
  verbScript_.queued.push_back(std::move(handler));
}

void ScriptedServer::otherwise(VerbHandler handler) {
  const std::lock_guard lock{mutex_};
  verbScript_.standing = std::move(handler);
}

void ScriptedServer::replyRaw(uint8_t function, Bytes payload, uint8_t completion) {
  const std::lock_guard lock{mutex_};
  rawScripts_[function].queued.emplace_back(
      [reply = WrqReply{std::move(payload), completion}](WrqConnection&, const WrqRequest&) {
        return reply;
      });
}

void ScriptedServer::otherwiseRaw(uint8_t function, WrqHandler handler) {
  const std::lock_guard lock{mutex_};
  rawScripts_[function].standing = std::move(handler);
}

std::vector<VerbRequest> ScriptedServer::verbs() const {
  const std::lock_guard lock{mutex_};
  return verbs_;
}

std::vector<Verb> ScriptedServer::verbNumbers() const {
  std::vector<Verb> numbers;
  for (const VerbRequest& request : verbs()) numbers.push_back(request.verb);
  return numbers;
}

VerbRequest ScriptedServer::lastVerb() const {
  const std::lock_guard lock{mutex_};
  return verbs_.at(verbs_.size() - 1);
}

std::vector<Bytes> ScriptedServer::rawRequests(uint8_t function) const {
  const std::lock_guard lock{mutex_};
  return rawRequests_.contains(function) ? rawRequests_.at(function) : std::vector<Bytes>{};
}

size_t ScriptedServer::unusedReplies() const {
  const std::lock_guard lock{mutex_};
  size_t count = verbScript_.queued.size();
  for (const auto& [function, script] : rawScripts_) count += script.queued.size();
  return count;
}

void ScriptedServer::clear() {
  const std::lock_guard lock{mutex_};
  verbs_.clear();
  rawRequests_.clear();
  verbScript_.queued.clear();
  for (auto& [function, script] : rawScripts_) script.queued.clear();
}

VerbReply ScriptedServer::answerVerb(WrqConnection& connection, const VerbRequest& request) {
  std::unique_lock lock{mutex_};
  if (records_) verbs_.push_back(request);
  const VerbHandler handler = verbScript_.next();
  lock.unlock();
  return handler ? handler(connection, request) : refusal(kUnscripted);
}

WrqReply ScriptedServer::answerPacket(WrqConnection& connection, const WrqRequest& request) {
  std::unique_lock lock{mutex_};
  if (records_) rawRequests_[request.function].push_back(request.payload);
  const WrqHandler handler = rawScripts_[request.function].next();
  lock.unlock();
  return (handler ? handler : layer_)(connection, request);
}

}  // namespace vtx::test
