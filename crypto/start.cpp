/*
 * Starts the crypto layer's components on the first ATInit and stops them on the ATExit that
 * matches it last.
 */
#include "crypto/start.h"

#include "crypto/pending_logins.h"
#include "crypto/service.h"
#include "dsutil/component.h"
#include "dsutil/host/hooks.h"
#include "dsutil/sync/lock.h"

namespace vtx {
namespace {

// The lambda only drops the module argument, which startPendingLogins does not take.
constexpr Component kComponents[] = {
    {ATBOpenATB, ATBCloseATB},
    {[](OVP_ModHandle_t*) { return startPendingLogins(); }, stopPendingLogins},
};

// Guards `starts`. The components take their own locks under it.
constinit Mutex startLock;
constinit uint32_t starts = 0;

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATInit() {
  const Lock lock{startLock};
  // An error returns before the count rises, so the next ATInit tries again.
  if (starts == 0) VTX_TRY(startComponents(kComponents, DSModuleHandle()));
  ++starts;
  return 0;
}

void ATExit() {
  const Lock lock{startLock};
  // An ATExit beyond the count does nothing.
  if (starts > 0 && --starts == 0) stopComponents(kComponents);
}
