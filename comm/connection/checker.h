// The periodic work of the connection layer: the library's one thread, which looks after the
// sockets between requests, and a work item for the scheduler of a host.
#pragma once

#include <atomic>

#include "vtx/api.h"

struct TPWork;

// Schedules the work item and starts the thread.
VTX_API int32_t NCInitPlatform();
// Withdraws the work item.
VTX_API void NCExitPlatform();

// The work item's handler: expiry and the reset of the bad address cache, when they are due.
VTX_API void NCCheckerEventHandler(TPWork* item);

// The body of the thread. It returns when the layer shuts down or the host unloads.
VTX_API void* NCCheckSpecialPackets(void* unused);

namespace vtx {

// The pause between the thread's passes.
extern std::atomic<uint32_t> checkerPeriodMs;

// One pass: answers watchdogs, fetches broadcasts, and ends the unusable connections that nobody
// holds. It skips a connection that is busy.
void checkConnections();

// Sets shuttingDown, withdraws the work item and waits for the thread. Harmless without a start.
void stopChecker();

}  // namespace vtx
