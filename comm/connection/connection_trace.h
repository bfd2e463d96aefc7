#pragma once

#include <tuple>

#include "comm/connection/connection.h"
#include "dsutil/trace/trace.h"

namespace vtx {

template <Traceable T>
auto traceArguments(T value) {
  return std::tuple{value};
}

// For "%*.*a".
inline auto traceArguments(const AddressView& address) {
  return std::tuple{address.type, size32(address.bytes), address.bytes.data()};
}

// For "%s", "%d" and "%*.*a": the transport, the server's number for the connection, the address.
inline auto traceArguments(const CONNECTION& connection) {
  return std::tuple_cat(std::tuple{AddrTypeStr(connection.type), connection.serverNumber},
                        traceArguments(connection.address()));
}

// A line under TAG_CONN, where an address or a connection stands for its several arguments.
template <class... Arguments>
void traceConnection(const char* format, const Arguments&... arguments) {
  if (!tracing()) return;
  std::apply([format](auto... flat) { trace(TAG_CONN, format, flat...); },
             std::tuple_cat(traceArguments(arguments)...));
}

}  // namespace vtx
