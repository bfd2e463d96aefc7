// What a server tells of one entry and of itself, and the closing of an iteration.
#include "tests/support/directory/entry_info.h"

#include "tests/support/directory/verb_families.h"
#include "vtx/resolve_flags.h"

namespace vtx::test {
namespace {

// The fields. Those that are not named here are numbers, and 0.
constexpr uint32_t kReturnedFields = 0x1;
constexpr uint32_t kID = 0x2;
constexpr uint32_t kTraits = 0x4;
constexpr uint32_t kTimes = 0x20 | 0x40;
constexpr uint32_t kReplicaType = 0x400;
constexpr uint32_t kClasses = 0x800 | 0x20000;
constexpr uint32_t kRdn = 0x1000;
constexpr uint32_t kNames = 0x2000 | 0x4000 | 0x8000 | 0x100000 | 0x200000;
constexpr uint32_t kRequiredFields = 0x3FFFF;
constexpr uint32_t kAllFields = 0x3FFFFFF;

constexpr uint32_t kHasChildren = 0x4;  // a trait

constexpr uint32_t kTypeless = 0x1;  // flags of a request
constexpr uint32_t kTuned = 0x8;

NameForm readForm(Parser& request) {
  request.u32();  // the version
  const uint32_t flags = request.u32();
  return {.typeless = (flags & kTypeless) != 0, .tuned = (flags & kTuned) != 0};
}

uint32_t replicaType(const DirectoryServer& server, const Entry& entry) {
  if (!server.holds(entry)) return REPLICA_SUBORDINATE_REFERENCE;
  return entry.partitionRoot().replicas.front() == &server ? REPLICA_MASTER : REPLICA_WRITABLE;
}

uint32_t numberField(uint32_t field, const DirectoryServer& server, const Entry& entry) {
  if (field == kID) return server.idOf(entry);
  if (field == kTraits) return entry.children.empty() ? 0 : kHasChildren;
  return field == kReplicaType ? replicaType(server, entry) : 0;
}

void readEntryInfo(VerbCall& call) {
  const NameForm form = readForm(call.request);
  const uint32_t mask = call.request.u32();
  writeEntryInfo(call.reply, call.server, call.server.entryOf(call.request.u32()), mask, form);
}

void getServerAddress(VerbCall& call) {
  writeName(call.reply, call.server.self(), readForm(call.request));
  call.reply.align().raw(call.server.referral());
}

void closeIteration(VerbCall& call) {
  call.request.u32();  // the version
  call.server.takeIteration(call.request.u32());
}

}  // namespace

void writeEntryInfo(Bytes& reply, const DirectoryServer& server, const Entry& entry, uint32_t mask,
                    NameForm form) {
  // Only a client that asks which fields were sent can do without some.
  mask &= (mask & kReturnedFields) != 0 ? kRequiredFields : kAllFields;
  for (uint32_t field = 1; field <= mask; field <<= 1) {
    if ((mask & field) == 0) continue;
    reply.align();
    if ((field & kTimes) != 0) {
      reply.raw(entry.creationTime());
    } else if ((field & kClasses) != 0) {
      reply.string(entry.className);
    } else if ((field & kNames) != 0) {
      writeName(reply, entry, form);
    } else if (field == kRdn) {
      reply.string(rdnText(entry.rdn, form));
    } else {
      reply.u32(field == kReturnedFields ? mask : numberField(field, server, entry));
    }
  }
}

void addEntryInfoVerbs(Directory& directory) {
  directory.on(Verb::ReadObjectInfo, readEntryInfo);
  directory.on(Verb::GetServerNetAddress, getServerAddress);
  directory.on(Verb::CloseIteration, closeIteration);
}

}  // namespace vtx::test
