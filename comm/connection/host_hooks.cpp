/*
 * Keeps the host's callbacks in one set of atomics that start out null, so a host may set or
 * remove a hook while other threads read it.
 */
#include "comm/connection/host_hooks.h"

namespace vtx {

constinit ConnectionHooks connectionHooks{};

}  // namespace vtx

using namespace vtx;

void NCSetDisconnectInternalConn(DisconnectHook hook) { connectionHooks.disconnect = hook; }
void NCSetLocalSetConnectionTCB(LocalConnectionHook hook) { connectionHooks.setTcb = hook; }
void NCSetLocalGetConnectionTCB(LocalConnectionHook hook) { connectionHooks.getTcb = hook; }
void NCSetMarkVhubConnectionLocal(LocalConnectionHook hook) { connectionHooks.markLocal = hook; }
