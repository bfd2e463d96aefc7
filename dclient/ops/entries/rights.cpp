/*
 * Asks the server about rights, and reads lists of DNs, GUIDs or entry IDs into a buffer that the
 * caller supplies. The requests about privileges and console operators go through sendNames, which
 * gives names that are too long an error of their own. DCGetSEVList puts an SEVList at the head of
 * the buffer and leaves the rest to SEVArea, which checks the item count against the room before
 * it writes. The count is stored last, so a list that could not be filled stays empty.
 */
#include "dclient/ops/entries/rights.h"

#include <algorithm>

#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/schema/name_lists.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kPrivilegesSize = 600;
constexpr uint32_t kPrivilegesSizeWithoutNames = 12;
constexpr uint32_t kConsoleOperatorSize = 3118;
constexpr uint32_t kSmallestSEVSize = 526;
constexpr uint32_t kSEVReplyHeaderSize = 12;

// For these verbs a name that does not fit is an invalid request.
int32_t sendNames(Request& request) {
  // Only an overflow while the request was being written is translated. ERR_INSUFFICIENT_BUFFER
  // from the sending itself comes back unchanged.
  if (request.error() == ERR_INSUFFICIENT_BUFFER) return DSMakeError(ERR_INVALID_REQUEST);
  return request.send();
}

// A caller's buffer behind its SEVList: an array with one slot per item, then what they point to.
class SEVArea {
 public:
  SEVArea(ContextHandle context, ByteSpan room) : context_(context), room_(room) {}

  int32_t fill(uint32_t kind, uint32_t count, Reader& reply) {
    switch (kind) {
      case SEV_DNS: return fillDNs(count, reply);
      case SEV_GUIDS: return fillGUIDs(count, reply);
      case SEV_ENTRY_IDS: return fillEntryIDs(count, reply);
      default: return DSMakeError(ERR_INVALID_PARAMETER);
    }
  }

 private:
  // Dividing the room, rather than multiplying a count that the server chose, keeps the test free
  // of overflow. A room of 100 bytes holds 12 pointers of 8 bytes. The later products `count *
  // size` rely on this test.
  bool holds(uint32_t count, size_t itemSize) const { return count <= room_.size() / itemSize; }

  // Each name is decoded whole before it is placed, so that a name that does not fit the room left
  // is ERR_INSUFFICIENT_BUFFER, and an error of the decoding is one of the name itself.
  int32_t fillDNs(uint32_t count, Reader& reply) {
    if (!holds(count, sizeof(void*))) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    Writer pointers{room_};
    // The names start behind the complete pointer array, whose size is fixed by the count, so the
    // two writers never meet.
    Writer names{room_.subspan(count * sizeof(void*))};
    for (uint32_t left = count; left > 0 && names.ok(); --left) {
      AnyDN name;
      uint32_t size = 0;
      VTX_TRY(readDN(context_, reply, name, &size));
      // The pointer is stored before the name is known to fit. After an overflow the last slot may
      // point to an incomplete name, but the caller sees a count of 0.
      pointers.value(names.position());
      names.bytes(byteView(name.data(), size));
    }
    return names.error();
  }

  int32_t fillGUIDs(uint32_t count, Reader& reply) {
    // Slots and GUIDs are tested together, so neither writer can run out in the loop and only the
    // reader needs watching. With 8-byte pointers an item takes 24 bytes, and 100 bytes of room
    // hold 4. Unlike the other kinds, lack of room is ERR_INSUFFICIENT_MEMORY here.
    if (!holds(count, sizeof(void*) + sizeof(GUID))) return DSMakeError(ERR_INSUFFICIENT_MEMORY);
    Writer pointers{room_};
    Writer guids{room_.subspan(count * sizeof(void*))};
    for (uint32_t left = count; left > 0 && reply.ok(); --left) {
      pointers.value(guids.position());
      guids.guid(reply.guid());
    }
    return reply.error();
  }

  int32_t fillEntryIDs(uint32_t count, Reader& reply) {
    if (!holds(count, sizeof(uint32_t))) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    // Entry IDs lie directly in the array, with no pointers.
    copyBytes(room_.data(), reply.bytes(count * sizeof(uint32_t)));
    return reply.error();
  }

  ContextHandle context_;
  ByteSpan room_;
};

}  // namespace

int32_t DCGetEffectivePrivileges(ContextHandle context, const void* subject, const void* attribute,
                                 uint32_t* privileges) {
  Request request{context, Verb::GetEffectiveRights, kPrivilegesSize};
  request.version(0).entryID().dn(subject).align().schemaName(attribute);
  VTX_TRY(sendNames(request));
  Reader reply = request.reply();
  setIfWanted(privileges, reply.u32());
  // Whatever is wrong with the reply, the caller gets ERR_REMOTE_FAILURE.
  return reply.errorAs(ERR_REMOTE_FAILURE);
}

int32_t DCEffectivePrivileges(ContextHandle context, const void* subject, const void* attribute,
                              const void* const* dns, uint32_t* privileges, uint32_t* second) {
  // The list of DNs has no fixed limit, so the request is measured from its names, unlike the
  // fixed size in DCGetEffectivePrivileges.
  Request request{context, Verb::GetEffectiveRights,
                  kPrivilegesSizeWithoutNames + WSizeOfDCStringName(context, subject) +
                      WSizeOfDCString(context, attribute) + WSizeOfDCStringNameList(context, dns)};
  writeDNs(request.version(2).entryID().dn(subject).align().schemaName(attribute), dns);
  VTX_TRY(sendNames(request));

  Reader reply = request.reply();
  const auto words = reply.value<std::array<uint32_t, 2>>();
  setIfWanted(privileges, words[0]);
  setIfWanted(second, words[1]);
  return reply.errorAs(ERR_REMOTE_FAILURE);
}

int32_t DCCheckConsoleOperator(ContextHandle context, const void* dn) {
  Request request{context, Verb::CheckConsoleOperator, kConsoleOperatorSize};
  request.version(0).u32(0).dn(dn);
  // The answer is the result code alone; no data is read from the reply.
  return sendNames(request);
}

int32_t DCGetSEVList(ContextHandle context, uint32_t kind, const void* dn, uint32_t size,
                     SEVList* list) {
  if (size == 0 || list == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (size < sizeof *list) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  // May be empty when `size` is exactly that of the SEVList; then only a reply without items
  // succeeds.
  const ByteSpan room = byteSpan(list, size).subspan(sizeof *list);
  *list = {.count = 0, .dns = reinterpret_cast<const void* const*>(room.data())};

  // The request has a buffer of its own, at least large enough for the question however small the
  // caller's is.
  Request request{context, Verb::ReadSEVList, std::max(size, kSmallestSEVSize)};
  request.version(0).u32(kind).u32(VTX_NO_ITERATION).dn(dn);
  VTX_TRY(request.send());

  Reader reply = request.reply();
  VTX_TRY(reply.skip(kSEVReplyHeaderSize).errorAs(ERR_REMOTE_FAILURE));
  const uint32_t count = reply.u32();
  VTX_TRY(reply.error());
  VTX_TRY(SEVArea(context, room).fill(kind, count, reply));
  list->count = count;
  return 0;
}
