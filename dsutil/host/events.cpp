#include "dsutil/host/events.h"

#include <cstdlib>

#include "dsutil/host/hooks.h"
#include "dsutil/host/system_errors.h"

namespace {

constexpr uint32_t kRegistrationVersion = 2;

}  // namespace

int32_t EVInit() { return 0; }
int32_t EVAttach() { return 0; }
void EVExit() {}

int32_t EVRegisterForEvent(uint32_t type, uint32_t priority, EVCallback callback) {
  return OVPToDSError(
      DDSRegisterForEvent(DSModuleHandle(), type, priority, kRegistrationVersion, callback));
}

int32_t EVUnRegisterForEvent(uint32_t type, uint32_t priority, EVCallback callback) {
  return OVPToDSError(DDSUnRegisterForEvent(type, priority, callback));
}

int32_t EVCheckEventRegistration(uint32_t type) {
  return OVPToDSError(DDSCheckEventRegistration(type));
}

int32_t EVReportEvent(uint32_t type, uint32_t size, const void* data, uint32_t flags) {
  return OVPToDSError(DDSReportEvent(type, size, data, flags));
}

int32_t EVReportEventGiveInfo(EVInfo* record) { return EVReportEventGiveInfoEx(record, nullptr); }

int32_t EVReportEventGiveInfoEx(EVInfo* record, const void* extendedData) {
  return OVPToDSError(DDSReportEventGiveInfoEx(record, extendedData));
}

int32_t EVSelectiveReportEventGiveInfo(EVInfo* record, uint32_t reportFlags) {
  return EVSelectiveReportEventGiveInfoEx(record, reportFlags, nullptr);
}

int32_t EVSelectiveReportEventGiveInfoEx(EVInfo* record, uint32_t reportFlags,
                                         const void* extendedData) {
  return OVPToDSError(DDSSelectiveReportEventGiveInfoEx(record, reportFlags, extendedData));
}

void EVDSAbend(int32_t /*code*/) { std::abort(); }

void EVAlertOnOpenFailed() {}
void EVAlertOnOpenCorrupted() {}
void EVAlertOnOpenSucceeded() {}
void EVAlertOnClose() {}
void EVAlertOnSkulk() {}
void EVAlertServerOpenBindery() {}
void EVAlertUserOpenBindery() {}
void EVAlertServerCloseBindery() {}
void EVAlertUserCloseBindery() {}
void EVAlertIntruderLockout() {}
void EVAlertSyntheticTime() {}
void EVAlertServerDown() {}
void EVAlertServerUp() {}
void EVAlertNotEquivalentToMe() {}
void EVAlertRegisterNameService() {}
void EVAlertUnRegisterNameService() {}
