#include <utility>

#include "tests/support/directory/verb_families.h"

namespace vtx::test {
namespace {

// What a server has been told to expect.
struct Arrival {
  uint32_t parentID = 0;
  std::u16string rdn;
  const Entry* from = nullptr;
};

DirectoryServer& namedServer(VerbCall& call) {
  const Entry& named = call.directory.at(call.request.align().string());
  for (DirectoryServer& server : call.directory.servers()) {
    if (&server.self() == &named) return server;
  }
  throw Refusal{ERR_UNREACHABLE_SERVER};
}

void beginMove(VerbCall& call) {
  call.request.raw(8);
  const uint32_t parentID = call.server.idOf(call.heldEntry());
  std::u16string rdn = call.request.string();
  call.server.state<Arrival>() = {parentID, std::move(rdn), &namedServer(call).self()};
}

void finishMove(VerbCall& call) {
  call.request.raw(8);
  Entry& entry = call.heldEntry();
  const uint32_t parentID = call.request.u32();
  const std::u16string rdn = call.request.string();
  DirectoryServer& target = namedServer(call);

  const Arrival expected = std::exchange(target.state<Arrival>(), {});
  if (expected.parentID != parentID || expected.rdn != rdn ||
      expected.from != &call.server.self()) {
    throw Refusal{ERR_INVALID_REQUEST};
  }
  call.directory.move(entry, target.entryOf(parentID), rdn);
}

}  // namespace

void addMoveVerbs(Directory& directory) {
  directory.on(Verb::BeginMoveEntry, beginMove);
  directory.on(Verb::FinishMoveEntry, finishMove);
}

}  // namespace vtx::test
