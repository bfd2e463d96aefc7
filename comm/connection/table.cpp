#include "comm/connection/table.h"

#include "dsutil/memory/started.h"
#include "dsutil/memory/vector.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

constexpr size_t kGrowth = 32;

using Table = Vector<ConnectionRef>;
constinit Started<Table> table;

}  // namespace

constinit CriticalSection NCConnSem;

int32_t startConnectionTable() {
  Owned<Table> fresh = makeOwned<Table>();
  VTX_TRY(allocated(fresh));
  VTX_TRY(NCConnSem.create("DS_ncSemSyncPrimv"));
  table.adopt(std::move(fresh));
  return 0;
}

void stopConnectionTable() {
  // Out of sight first: ending a connection may walk the table.
  table.stop();
  NCConnSem.destroy();
}

int32_t tableSize() { return table ? static_cast<int32_t>(table->size()) : 0; }

CONNECTION* connectionAt(int32_t index) {
  return index >= 0 && index < tableSize() ? (*table)[index].get() : nullptr;
}

int32_t insertConnection(CONNECTION& connection, int32_t& index) {
  if (!table) return DSMakeError(ERR_SYSTEM_FAILURE);
  index = static_cast<int32_t>(std::find(table->begin(), table->end(), nullptr) - table->begin());
  if (index == tableSize()) VTX_TRY(table->resize(table->size() + kGrowth));
  (*table)[index] = pin(connection);
  return 0;
}

ConnectionRef removeConnection(int32_t index) { return std::move((*table)[index]); }

ConnectionRef pinConnection(ConnHandle handle) {
  const Lock lock{NCConnSem};
  CONNECTION* connection = NCConnHandleToConn(handle);
  return connection == nullptr ? nullptr : pin(*connection);
}

}  // namespace vtx

using namespace vtx;

CONNECTION* NCConnHandleToConn(ConnHandle handle) {
  CONNECTION* connection = connectionAt(handleIndex(handle));
  const bool held = connection != nullptr && connection->holders.uses(handleSlot(handle)) != 0;
  return held ? connection : nullptr;
}

int32_t SplitConnHandle(ConnHandle handle, int32_t* index, int32_t* slot) {
  if (NCConnHandleToConn(handle) == nullptr) return DSMakeError(ERR_INVALID_CONN_HANDLE);
  setIfWanted(index, handleIndex(handle));
  setIfWanted(slot, handleSlot(handle));
  return 0;
}
