#include <algorithm>

#include "tests/support/directory/directory.h"

namespace vtx::test {
namespace {

constexpr uint32_t kIDsPerServer = 0x1000000;

}  // namespace

Entry& VerbCall::heldEntry() {
  Entry& entry = server.entryOf(request.u32());
  return server.holds(entry) ? entry : throw Refusal{ERR_NO_SUCH_ENTRY};
}

DirectoryServer::DirectoryServer(Directory& directory, const Entry& self, uint32_t number,
                                 ServerOptions options)
    : WrqServer(options.wrq),
      directory_(directory),
      self_(self),
      firstID_(number * kIDsPerServer),
      referral_(Bytes{}.words({1, TRANSPORT_TCP}).counted(address())),
      records_(options.wrq.record) {
  setHandler(
      verbLayer(std::move(options.verbs), std::bind_front(&DirectoryServer::serveVerb, this)));
}

bool DirectoryServer::holds(const Entry& entry) const {
  const auto locked = directory_.lock();
  return std::ranges::count(entry.partitionRoot().replicas, this) > 0;
}

uint32_t DirectoryServer::idOf(const Entry& entry) const { return firstID_ + entry.serial; }

uint32_t DirectoryServer::idOf(std::u16string_view name) const { return idOf(directory_.at(name)); }

Entry& DirectoryServer::entryOf(uint32_t id) const {
  const auto locked = directory_.lock();
  const auto known = directory_.bySerial_.find(id - firstID_);
  return known != directory_.bySerial_.end() ? *known->second : throw Refusal{ERR_NO_SUCH_ENTRY};
}

uint32_t DirectoryServer::keepIteration(std::any rest) {
  const auto locked = directory_.lock();
  iterations_[++lastIteration_] = std::move(rest);
  return lastIteration_;
}

std::any DirectoryServer::takeIteration(uint32_t handle) {
  const auto locked = directory_.lock();
  auto kept = iterations_.extract(handle);
  if (kept.empty()) throw Refusal{ERR_INVALID_ITERATION};
  return std::move(kept.mapped());
}

size_t DirectoryServer::openIterations() const {
  const auto locked = directory_.lock();
  return iterations_.size();
}

std::vector<Verb> DirectoryServer::verbsServed() const {
  const auto locked = directory_.lock();
  return verbsServed_;
}

VerbReply DirectoryServer::serveVerb(WrqConnection& connection, const VerbRequest& request) {
  const auto locked = directory_.lock();
  if (records_) verbsServed_.push_back(request.verb);
  const auto handler = directory_.verbs_.find(request.verb);
  if (handler == directory_.verbs_.end()) return refusal(ERR_UNKNOWN_REQUEST);

  VerbCall call{directory_, *this, connection, Parser{request.data}, request.replyRoom};
  try {
    handler->second(call);
  } catch (const Refusal& refused) {
    return {refused.data, refused.code};
  }
  return {std::move(call.reply)};
}

}  // namespace vtx::test
