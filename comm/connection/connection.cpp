#include "comm/connection/connection.h"

#include "comm/connection/table.h"
#include "comm/statistics/resolve_times.h"
#include "dsutil/net/port_ip.h"

using namespace vtx;

bool CONNECTION::leadsTo(const OVP_AddrBuf_t& peer) const {
  return SameSocketAddress(&server.any, &peer.any) == 1;
}

bool CONNECTION::readLocalAddress(ByteSpan portAndAddress) const {
  OVP_AddrBuf_t local{};
  socklen_t size = sizeof local;
  if (getsockname(socket.get(), &local.any, &size) != 0) return false;
  SockaddrToPortIPbuf(&local.any, portAndAddress.data(), size32(portAndAddress));
  return true;
}

uint32_t CONNECTION::adjustedCost() const {
  return resolveCostingOn() ? resolveCost(resolveTimes) : responses.mean();
}

void CONNECTION::forgetAuthentication() {
  signing = {};
  const Lock tableLock{NCConnSem};
  flags &= ~(CONN_AUTHENTICATED | CONN_GSS_LEVEL);
  deleteGssContext(std::exchange(gssContext, nullptr));
}
