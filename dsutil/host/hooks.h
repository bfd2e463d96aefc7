// The services that a directory server gives to the code it hosts. A client has none of them, so
// each hook has a fixed answer here, and the library's own calls always reach these definitions.
#pragma once

#include "dsutil/host/events.h"
#include "vtx/module.h"

// The handle that the library was started with; null before the first start.
VTX_API OVP_ModHandle_t* DSModuleHandle();
VTX_API int32_t DDSValidateModHandle(const OVP_ModHandle_t* module);

// The state of the agent: never unloading or closing, in state 1, of version 0.
VTX_API int32_t DSUnloading();
VTX_API int32_t DSAgentClosing();
VTX_API int32_t DSAgentState();
VTX_API uint32_t DSVersion();
VTX_API void DHSetServerName(const char* name);

// The caller of the request that the agent is serving: connection 0, task 1.
VTX_API int32_t CTDSConnID();
VTX_API int32_t CTDSTaskID();

// 0 while a host has yet to load its RCT modules; 2 here, where no host loads any.
VTX_API int32_t GetRCTLoadState();

// 1: password changes go to the password-manager module first.
VTX_API int32_t KTVSetPwdEnable();

// Server settings. They are not kept, and read as 0.
VTX_API void SetSkulkDelay(int32_t delay);
VTX_API int32_t GetSkulkDelay();
VTX_API void SetRetryModify(bool retry);
VTX_API int32_t GetRetryModify();
VTX_API void SetAlertHighValuedAttributes(bool alert);
VTX_API int32_t GetAlertHighValuedAttributes();
VTX_API void SetAllowBinderyAuthentication(bool allow);
VTX_API int32_t GetAllowBinderyAuthentication();

// Background tasks. They are accepted and never run; BKTaskName, with the name tables, gives none
// of them a name.
using BKTask = void (*)(void* argument);

VTX_API int32_t BKRegisterTaskInfo(BKTask task, const char* name, int32_t number, int32_t flags);
VTX_API void BKScheduleTask(uint32_t delaySeconds, BKTask task, void* argument);
VTX_API int32_t BKCancelTask(BKTask task, int32_t blockState);

// Work for the host's thread pool, which likewise never runs.
struct TPWork {
  uint32_t intervalSeconds;
  void (*handler)(TPWork* work);
};

VTX_API void TPScheduleWork(TPWork* work);
VTX_API int32_t TPCancelWork(TPWork* work);
VTX_API int32_t TPTerminateWork(void* workInfo);

// The event system behind the EV functions; results are system-layer codes. Every registration and
// report succeeds without effect, and a record that is given is freed.
VTX_API int32_t DDSRegisterForEvent(OVP_ModHandle_t* module, uint32_t type, uint32_t priority,
                                    uint32_t version, EVCallback callback);
VTX_API int32_t DDSUnRegisterForEvent(uint32_t type, uint32_t priority, EVCallback callback);
VTX_API int32_t DDSReportEvent(uint32_t type, uint32_t size, const void* data, uint32_t flags);
VTX_API int32_t DDSReportEventGiveInfo(EVInfo* record);
VTX_API int32_t DDSReportEventGiveInfoEx(EVInfo* record, const void* extendedData);
VTX_API int32_t DDSSelectiveReportEventGiveInfo(EVInfo* record, uint32_t reportFlags);
VTX_API int32_t DDSSelectiveReportEventGiveInfoEx(EVInfo* record, uint32_t reportFlags,
                                                  const void* extendedData);

// 0 when the event is wanted, else -1. While tracing is on, all but EVENT_CLIENT_BUFFERS are.
VTX_API int32_t DDSCheckEventRegistration(uint32_t type);

// The event system's heap, which is the C library's.
VTX_API void* DDSEventMemAlloc(uint32_t size);
VTX_API void DDSEventMemFree(void* block);
VTX_API int32_t DDSEventMemValidate(const void* block);

namespace vtx {

// For the library start.
void setModuleHandle(OVP_ModHandle_t* module);

}  // namespace vtx
