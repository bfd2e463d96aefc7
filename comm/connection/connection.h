// The record of one connection. Outside this layer it is known only by handle.
#pragma once

#include <atomic>
#include <memory>

#include "comm/connection/flags.h"
#include "comm/connection/pending_verifications.h"
#include "comm/connection/response_ring.h"
#include "comm/connection/signing.h"
#include "comm/identity/identity_table.h"
#include "comm/identity/module_slots.h"
#include "comm/ncbsock/channel.h"
#include "comm/transport/address_types.h"
#include "comm/transport/parameters.h"
#include "comm/wrq/gss_envelope.h"
#include "dsutil/bits.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/sync/lock.h"

struct INTERACTION_T;
struct ResolveTimes;

struct CONNECTION {
  static constexpr int32_t kNoServerNumber = -1;
  static constexpr uint32_t kDefaultExpirationSeconds = 7800;

  bool has(uint32_t anyOf) const { return vtx::hasAny(flags, anyOf); }
  void markBroken() { flags |= CONN_UNUSABLE | CONN_BROKEN; }

  bool isStream() const { return vtx::isStream(type); }
  // It stands for a connection that the host's own server has, and carries no traffic.
  bool isLocalOnly() const { return type == TRANSPORT_NAME; }
  vtx::AddressView address() const { return {type, {addressBytes.data(), vtx::GetAddrSize(type)}}; }
  bool leadsTo(const OVP_AddrBuf_t& peer) const;
  // The near end of the socket; false when there is none.
  bool readLocalAddress(vtx::ByteSpan portAndAddress) const;

  // Under the connection's lock.
  vtx::Channel channel() const { return {socket.get(), tls}; }
  // For when the server has logged the connection out: its packets are no longer signed or wrapped.
  void forgetAuthentication();

  // How slow the server has been to answer, by the measure that the host has chosen.
  uint32_t adjustedCost() const;

  // The idle seconds after which the connection may be ended; 0 stands for the default. Under the
  // table lock.
  void setExpirationInterval(uint32_t seconds);
  uint32_t getExpirationInterval() const {
    return expirationInterval != 0 ? expirationInterval : kDefaultExpirationSeconds;
  }

  // These do not change while the connection is in the table.
  TransportType type = TRANSPORT_NAME;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> addressBytes{};
  OVP_AddrBuf_t server{};
  vtx::FileDescriptor socket;
  int32_t serverNumber = kNoServerNumber;
  uint32_t baseRoundTripMs = 0;
  INTERACTION_T* interaction = nullptr;

  // Guarded by the table lock.
  vtx::ModuleSlots holders;
  int32_t identity = vtx::kNoIdentity;
  uint32_t expirationInterval = 0;
  vtx::PendingVerifications pendingVerifications;

  // Held for a whole exchange or TLS switch, and guards the group below. The table lock may be
  // taken under it; under the table lock it is only ever tried.
  vtx::Mutex lock;
  vtx::WRQStreamHeader requestFrame;
  vtx::WRQRequestHeader request{};
  vtx::WRQStreamReplyHeader replyFrame;
  vtx::WRQReplyHeader reply{};
  vtx::SigningChain signing;
  vtx::GssEnvelope envelope;
  vtx::TlsSession tls;

  // Changed under both locks, so either is enough to use it.
  gss_ctx_id_struct* gssContext = nullptr;

  // Shared between an exchange and the users of the table, who do not wait for it.
  std::atomic<uint32_t> references{1};
  std::atomic<uint32_t> flags{0};
  std::array<std::atomic<int32_t>, PARM_COUNT> parameters{};
  std::atomic<uint32_t> maxPacketSize{0};
  std::atomic<uint32_t> receiveTimeoutMs{0};
  std::atomic<uint32_t> lastAccess{0};  // TMSecondsUp
  std::atomic<bool> broadcastWaiting{false};
  std::atomic<uint32_t> watchdogsMissed{0};
  std::atomic<uint32_t> requestsSent{0};
  std::atomic<uint32_t> repliesReceived{0};
  std::atomic<uint32_t> requestBytes{0};
  std::atomic<uint32_t> replyBytes{0};
  std::atomic<ResolveTimes*> resolveTimes{nullptr};
  vtx::ResponseRing responses;
};

namespace vtx {

struct DropConnection {
  void operator()(CONNECTION* connection) const;
};

// Keeps a record alive. The table has one reference, and so has every thread that works on the
// connection outside the table lock. The connection ends with the last, which may mean a wait for
// the server: never drop one under the table lock.
using ConnectionRef = std::unique_ptr<CONNECTION, DropConnection>;

inline ConnectionRef pin(CONNECTION& connection) {
  ++connection.references;
  return ConnectionRef{&connection};
}

// Null when memory has run out.
inline ConnectionRef newConnection() { return ConnectionRef{makeOwned<CONNECTION>().release()}; }

}  // namespace vtx
