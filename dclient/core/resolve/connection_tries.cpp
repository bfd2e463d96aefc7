/*
 * Moves a context to another server and remembers in the pack's `tried` list which ones it has
 * been to. TryConnection makes one attempt; PrimeThePump sorts a set of hints by cost and runs
 * TryConnection over them until one answers.
 */
#include "dclient/core/resolve/connection_tries.h"

#include "comm/transport/address_buffer.h"
#include "comm/transport/bad_address_cache.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/server/connect.h"

namespace vtx {
namespace {

int32_t noteTried(WALKPACK& pack, const AddressView& address) {
  return AddAddressToReferral(OutPointer{pack.tried}, address.type, size32(address.bytes),
                              address.bytes.data());
}

// A broken connection tells no address, and its server may well be back.
int32_t notePresentServer(WALKPACK& pack) {
  const ConnHandle connection = pack.connection();
  if (connection == VTX_NO_HANDLE) return 0;
  PeerAddress peer;
  const int32_t result = peer.readFrom(connection);
  if (result == 0) return noteTried(pack, peer.view());
  return result == ERR_TRANSPORT_FAILURE ? 0 : result;
}

bool isAtOneOf(const WALKPACK& pack, std::span<const NCADDRESS> addresses) {
  PeerAddress peer;
  // An address that cannot be read counts as being elsewhere, so the hints are then tried.
  return peer.readFrom(pack.connection()) == 0 &&
         std::any_of(addresses.begin(), addresses.end(),
                     [&](const NCADDRESS& address) { return addressOf(address) == peer.view(); });
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t TryConnection(WALKPACK* pack, const NCADDRESS* address) {
  // Set even when the address is refused below. PrimeThePump and walkWithCache rely on this bit.
  pack->progress |= PROGRESS_TRIED_ADDRESS;
  if (!pack->tried) VTX_TRY(notePresentServer(*pack));
  if (address->tag >= kBadAddressCost ||
      AddressIsInReferral(address->type, address->length, address->data, pack->tried.get()))
    return DSMakeError(ERR_INVALID_TRANSPORT);

  // Noted before the attempt, so that a server that fails to answer is not tried again either.
  VTX_TRY(noteTried(*pack, addressOf(*address)));
  return connectTo(pack->context, 0, addressOf(*address));
}

int32_t PrimeThePump(uint32_t count, NCADDRESS* addresses, WALKPACK* pack) {
  if (addresses == nullptr) return 0;
  const std::span hints{addresses, count};
  // Leaves before the sort, so the order, the tags and `progress` stay as they were.
  if (isAtOneOf(*pack, hints)) return 0;

  setCosts(hints);
  DCAdjustCostsAndSort(count, addresses);
  for (const NCADDRESS& hint : hints) {
    const int32_t result = TryConnection(pack, &hint);
    if (result == 0) {
      traceResolve("Successfully connected to referral hint %*.*a", hint.type, hint.length,
                   hint.data);
      // An assignment, which clears PROGRESS_TRIED_ADDRESS. If that bit is set again later, the
      // resolve has tried another address after the hint.
      pack->progress = PROGRESS_AT_HINT;
    }
    if (result == 0 || result == ERR_CANNOT_GO_REMOTE) break;
  }
  // Hints are only a help: when none answers, the caller still gets 0 and goes on.
  return 0;
}
