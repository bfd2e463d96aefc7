// Reporting directory events to the host.
#pragma once

#include "vtx/api.h"

// The head of an event record; `dataSize` bytes follow it.
struct EVInfo {
  int32_t result;
  uint32_t type;
  uint32_t dataSize;
};
VTX_PIN_SIZE(EVInfo, 12);

using EVCallback = int32_t (*)(const EVInfo* record);

// There is nothing to start or stop.
VTX_API int32_t EVInit();
VTX_API int32_t EVAttach();
VTX_API void EVExit();

VTX_API int32_t EVRegisterForEvent(uint32_t type, uint32_t priority, EVCallback callback);
VTX_API int32_t EVUnRegisterForEvent(uint32_t type, uint32_t priority, EVCallback callback);

// 0 when someone wants events of this type.
VTX_API int32_t EVCheckEventRegistration(uint32_t type);

// The data stays the caller's.
VTX_API int32_t EVReportEvent(uint32_t type, uint32_t size, const void* data, uint32_t flags);

// These take over the record, which comes from DMAllocPersist. Extended data stays the caller's.
VTX_API int32_t EVReportEventGiveInfo(EVInfo* record);
VTX_API int32_t EVReportEventGiveInfoEx(EVInfo* record, const void* extendedData);
VTX_API int32_t EVSelectiveReportEventGiveInfo(EVInfo* record, uint32_t reportFlags);
VTX_API int32_t EVSelectiveReportEventGiveInfoEx(EVInfo* record, uint32_t reportFlags,
                                                 const void* extendedData);

// Aborts the process.
VTX_API __attribute__((noreturn)) void EVDSAbend(int32_t code);

// Where a server raises its alerts. They do nothing here.
VTX_API void EVAlertOnOpenFailed();
VTX_API void EVAlertOnOpenCorrupted();
VTX_API void EVAlertOnOpenSucceeded();
VTX_API void EVAlertOnClose();
VTX_API void EVAlertOnSkulk();
VTX_API void EVAlertServerOpenBindery();
VTX_API void EVAlertUserOpenBindery();
VTX_API void EVAlertServerCloseBindery();
VTX_API void EVAlertUserCloseBindery();
VTX_API void EVAlertIntruderLockout();
VTX_API void EVAlertSyntheticTime();
VTX_API void EVAlertServerDown();
VTX_API void EVAlertServerUp();
VTX_API void EVAlertNotEquivalentToMe();
VTX_API void EVAlertRegisterNameService();
VTX_API void EVAlertUnRegisterNameService();

// The events that the library reports or asks about.
enum EventType : uint32_t {
  EVENT_LIMBER = 36,
  EVENT_CONNECT_TO_ADDRESS = 158,
  EVENT_INSIDE_WRQ_REQUEST = 182,
  EVENT_CLIENT_BUFFERS = 189,
  EVENT_CONN_TRACE = 210,
  EVENT_CHANGE_CONFIG_PARM = 211,
};

namespace vtx {

inline bool eventWanted(EventType type) { return EVCheckEventRegistration(type) == 0; }

}  // namespace vtx
