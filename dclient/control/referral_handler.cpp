#include "dclient/control/referral_handler.h"

#include <array>

#include "comm/transport/address_buffer.h"
#include "config/host/host_address.h"
#include "dclient/control/channel.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr size_t kReplySize = 16384;

// The reply is a status, and then the addresses in the form of a referral.
int32_t getAddresses(Reader reply, AddressBuffer& addresses) {
  if (const int32_t status = reply.i32(); !reply.ok() || status != 0) {
    trace(TAG_RSLV, TraceLevel::Detail,
          " Getting Error while reading Status from the Server %E, %d ", reply.error(), status);
    return reply.check(status).error();
  }
  if (Reader count = reply; count.u32() == 0) {
    trace(TAG_RSLV, TraceLevel::Detail,
          " Getting Error while reading Count from the Server %E, %d ", count.error(), 0);
    return count.fail(ERR_NO_REFERRALS).error();
  }
  for (const AddressView& address : ReferralAddresses{reply.referral()}) addresses.add(address, 0);
  for (NCADDRESS& record : addresses.records()) record.reserved = 0;
  return reply.error();
}

int32_t askForAddresses(AddressBuffer& addresses) {
  Buffer reply;
  if (reply.allocate(kReplySize) != 0) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  std::array<char, HOST_ADDRESS_SIZE> host;
  VTX_TRY(FindHostName(host.data()));

  uint32_t length = 0;
  const int32_t error = send_command_to_host("referral", reinterpret_cast<char*>(reply.data()),
                                             reply.size(), &length, host.data());
  VTX_TRY(error == kChannelFailed ? DSMakeError(ERR_NO_REFERRALS) : error);
  return getAddresses({reply.data(), length}, addresses);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t TreeReferralHandler(uint32_t bufferSize, uint32_t* count, void* buffer) {
  AddressBuffer addresses{byteSpan(buffer, buffer == nullptr ? 0 : bufferSize)};
  const int32_t error = askForAddresses(addresses);
  setIfWanted(count, addresses.count());
  if (error != 0) {
    trace(TAG_RSLV, TraceLevel::Detail,
          " Getting Error while reading Addresses from the Server %E ", error);
  }
  return error;
}
