#include "dclient/core/context/listing.h"

#include "comm/connection/properties.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/table.h"
#include "dsutil/host/module_path.h"
#include "dsutil/memory/heap.h"
#include "dsutil/sync/sleep.h"
#include "dsutil/trace/trace.h"

using namespace vtx;

namespace {

constexpr uint32_t kDefaultBatch = 5;
constexpr int32_t kDisplayBatch = 32;

OutboundContextInfo describe(uint32_t slot) {
  DContext& context = contextInSlot(slot);
  int32_t number = 0;
  uint32_t task = 0;
  const bool connected =
      NCGetConnectionInfo(context.connection, &number, &task, nullptr, nullptr) == 0;
  return {.slot = slot,
          .identity = context.identity,
          .connection = context.connection,
          .connectionNumber = connected ? number : kNoConnectionNumber,
          .taskNumber = connected ? static_cast<int32_t>(task) : kNoConnectionNumber,
          .module = context.module,
          .creationTime = context.creationTime,
          .serverBuild = context.server.build,
          .streamHandle = context.stream.handle,
          .streamKind = context.stream.kind,
          .iterationHandle = context.iteration.handle,
          .iterationVerb = context.iteration.verb,
          .flags = {context.flags[0], context.flags[1], context.flags[2]},
          .treeName = context.server.treeName.get(),
          .name = context.name,
          .record = &context};
}

struct Display {
  bool showMemory;
  uint32_t used = 0;
  uint32_t unused = 0;
};

void show(const char* format, auto... arguments) {
  trace(TAG_ALLOC, TraceLevel::Detail, format, arguments...);
}

int32_t displaySlot(OutboundContextInfo* info, void* user) {
  Display& display = *static_cast<Display*>(user);
  if (info->module == nullptr) {
    ++display.unused;
    show("%5d, empty slot.", info->slot);
    return 0;
  }
  ++display.used;
  const ModulePath path{info->module};
  show("%5d  %4d  %4d  %4d  %08X  %08X  %5d  %08X  %5d %s %s", info->slot, info->connection,
       info->connectionNumber, info->taskNumber, traceWord(info->module),
       info->flags[CTX_SET_GENERAL], info->serverBuild, info->iterationHandle, info->iterationVerb,
       path.known() ? path.text() : "????", info->name != nullptr ? info->name : "");
  if (display.showMemory) DMDisplayMemBlockStack();
  return 0;
}

}  // namespace

int32_t DCContextTableToCB(ContextHandle start, ContextCallback callback, void* user,
                           int32_t batch) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const uint32_t batchSize = batch > 0 ? batch : kDefaultBatch;
  const Lock lock{contextTableLock};
  for (uint32_t slot = start == VTX_NO_HANDLE ? 0 : slotOf(start); slot < DCGetContextCount();
       ++slot) {
    OutboundContextInfo info = describe(slot);
    VTX_TRY(callback(&info, user));
    if ((slot + 1) % batchSize == 0) {
      const Unlocked unlocked{contextTableLock};
      SYSleepIfNeeded();
    }
  }
  return 0;
}

int32_t DCDisplayContextTable(int32_t showMemory) {
  if (!tracing()) return 0;
  show("Total contexts: %d", DCGetContextCount());
  show(
      "Table  conn  iCon  iTsk                      Build  iter      iter\r\n"
      "Entry  Hand  ID    ID    TaskID    flags     Num    Handle    Verb");
  Display display{showMemory != 0};
  VTX_TRY(DCContextTableToCB(VTX_NO_HANDLE, displaySlot, &display, kDisplayBatch));
  show("Active contexts: %d Unused contexts: %d", display.used, display.unused);
  return 0;
}
