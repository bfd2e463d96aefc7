// The connections of the process, and the handles on them.
#pragma once

#include "comm/connection/connection.h"
#include "dsutil/sync/critical_section.h"

// The caller of these two holds the table lock. A handle is valid while its module holds the
// connection; otherwise they give ERR_INVALID_CONN_HANDLE and null.
VTX_API int32_t SplitConnHandle(ConnHandle handle, int32_t* index, int32_t* slot);
VTX_API CONNECTION* NCConnHandleToConn(ConnHandle handle);

namespace vtx {

// The table lock. It guards the table and, in each connection, who holds it and for whom. The locks
// of the transport parameters, the bad address cache and a resolve-time record may be taken under
// it.
extern CriticalSection NCConnSem;

[[nodiscard]] int32_t startConnectionTable();
// Ends the remaining connections. Harmless without a start.
void stopConnectionTable();

// The caller of these holds the table lock. While the layer is stopped the table has no entries and
// takes none.
int32_t tableSize();
// Null for a free entry, and for any index outside the table.
CONNECTION* connectionAt(int32_t index);
// The table takes a reference of its own.
[[nodiscard]] int32_t insertConnection(CONNECTION& connection, int32_t& index);
[[nodiscard]] ConnectionRef removeConnection(int32_t index);

// Null for a stale handle.
ConnectionRef pinConnection(ConnHandle handle);

inline int32_t checkUsable(const CONNECTION& connection) {
  return connection.has(CONN_UNUSABLE) ? DSMakeError(ERR_TRANSPORT_FAILURE) : 0;
}

// Runs `action` on the connection of a handle under the table lock, and gives its result.
template <class Action>
int32_t withConnection(ConnHandle handle, Action action) {
  const Lock lock{NCConnSem};
  CONNECTION* connection = NCConnHandleToConn(handle);
  return connection == nullptr ? DSMakeError(ERR_INVALID_CONN_HANDLE) : action(*connection);
}

// The same under the connection's own lock instead, so after any exchange in progress.
template <class Action>
int32_t withLockedConnection(ConnHandle handle, Action action) {
  const ConnectionRef connection = pinConnection(handle);
  if (!connection) return DSMakeError(ERR_INVALID_CONN_HANDLE);
  const Lock lock{connection->lock};
  return action(*connection);
}

// Visits every connection under the table lock.
template <class Visit>
void forEachConnection(Visit visit) {
  const Lock lock{NCConnSem};
  for (int32_t index = 0; index < tableSize(); ++index) {
    if (CONNECTION* connection = connectionAt(index)) visit(*connection);
  }
}

// The same, ending those for which `shouldEnd` returns true. The caller does not hold the table
// lock, which is let go for each end.
template <class Visit>
void sweepConnections(Visit shouldEnd) {
  const Lock lock{NCConnSem};
  for (int32_t index = 0; index < tableSize(); ++index) {
    CONNECTION* connection = connectionAt(index);
    if (connection == nullptr || !shouldEnd(*connection)) continue;
    ConnectionRef removed = removeConnection(index);
    const Unlocked unlocked{NCConnSem};
    removed.reset();
  }
}

}  // namespace vtx
