// Waits on a descriptor that also end when the host shuts down. A signal neither cuts them short
// nor prolongs them. They return errno values: ETIMEDOUT for a time-out or a shutdown, EINVAL for
// the descriptor -1.
#pragma once

#include "dsutil/time/deadline.h"
#include "vtx/api.h"

// -1, until a host sets it to a descriptor that becomes readable when the process shuts down.
VTX_API int32_t DHShutdownFd;

// 0 once a read would not block. A negative time-out never passes.
VTX_API int32_t wait_on_fd(int32_t descriptor, int32_t milliseconds);

// The outcome of a connect on a non-blocking socket: 0 when connected.
VTX_API int32_t wait_for_connect(int32_t socket, uint32_t seconds);

namespace vtx {

// 0 once the descriptor has one of these events of poll, or an error.
[[nodiscard]] int32_t waitForEvents(int descriptor, short events, const Deadline& deadline);

// The same, for a caller that has just read what is left of the deadline: each clock reading costs.
[[nodiscard]] int32_t waitForEvents(int descriptor, short events, const Deadline& deadline,
                                    uint32_t remainingMs);

}  // namespace vtx
