#include "dsutil/host/hooks.h"

#include <atomic>
#include <cstdlib>

#include "dsutil/memory/heap.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr int32_t kNoHostModules = 2;

std::atomic<OVP_ModHandle_t*> moduleHandle;

int32_t discard(EVInfo* record) {
  DDSEventMemFree(record);
  return 0;
}

}  // namespace

void setModuleHandle(OVP_ModHandle_t* module) { moduleHandle = module; }

}  // namespace vtx

using namespace vtx;

OVP_ModHandle_t* DSModuleHandle() { return moduleHandle; }
int32_t DDSValidateModHandle(const OVP_ModHandle_t* /*module*/) { return 0; }

int32_t DSUnloading() { return 0; }
int32_t DSAgentClosing() { return 0; }
int32_t DSAgentState() { return 1; }
uint32_t DSVersion() { return 0; }
void DHSetServerName(const char* /*name*/) {}

int32_t CTDSConnID() { return 0; }
int32_t CTDSTaskID() { return 1; }

int32_t GetRCTLoadState() { return kNoHostModules; }
int32_t KTVSetPwdEnable() { return 1; }

void SetSkulkDelay(int32_t /*delay*/) {}
int32_t GetSkulkDelay() { return 0; }
void SetRetryModify(bool /*retry*/) {}
int32_t GetRetryModify() { return 0; }
void SetAlertHighValuedAttributes(bool /*alert*/) {}
int32_t GetAlertHighValuedAttributes() { return 0; }
void SetAllowBinderyAuthentication(bool /*allow*/) {}
int32_t GetAllowBinderyAuthentication() { return 0; }

int32_t BKRegisterTaskInfo(BKTask /*task*/, const char* /*name*/, int32_t /*number*/,
                           int32_t /*flags*/) {
  return 0;
}
void BKScheduleTask(uint32_t /*delaySeconds*/, BKTask /*task*/, void* /*argument*/) {}
int32_t BKCancelTask(BKTask /*task*/, int32_t /*blockState*/) { return 0; }

void TPScheduleWork(TPWork* /*work*/) {}
int32_t TPCancelWork(TPWork* /*work*/) { return 0; }
int32_t TPTerminateWork(void* /*workInfo*/) { return 0; }

int32_t DDSRegisterForEvent(OVP_ModHandle_t* /*module*/, uint32_t /*type*/, uint32_t /*priority*/,
                            uint32_t /*version*/, EVCallback /*callback*/) {
  return 0;
}

int32_t DDSUnRegisterForEvent(uint32_t /*type*/, uint32_t /*priority*/, EVCallback /*callback*/) {
  return 0;
}

int32_t DDSReportEvent(uint32_t /*type*/, uint32_t /*size*/, const void* /*data*/,
                       uint32_t /*flags*/) {
  return 0;
}

int32_t DDSReportEventGiveInfo(EVInfo* record) { return discard(record); }

int32_t DDSReportEventGiveInfoEx(EVInfo* record, const void* /*extendedData*/) {
  return discard(record);
}

int32_t DDSSelectiveReportEventGiveInfo(EVInfo* record, uint32_t /*reportFlags*/) {
  return discard(record);
}

int32_t DDSSelectiveReportEventGiveInfoEx(EVInfo* record, uint32_t /*reportFlags*/,
                                          const void* /*extendedData*/) {
  return discard(record);
}

int32_t DDSCheckEventRegistration(uint32_t type) {
  return tracing() && type != EVENT_CLIENT_BUFFERS ? 0 : -1;
}

// NOLINTBEGIN(cppcoreguidelines-no-malloc): a host frees these blocks with the C library.
void* DDSEventMemAlloc(uint32_t size) { return std::malloc(size); }
void DDSEventMemFree(void* block) { std::free(block); }
// NOLINTEND(cppcoreguidelines-no-malloc)
int32_t DDSEventMemValidate(const void* /*block*/) { return 0; }

void* DMAllocPersist(uint32_t size) { return DDSEventMemAlloc(size); }
void DMFreePersist(void* block) { DDSEventMemFree(block); }
