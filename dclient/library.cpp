#include "vtx/library.h"

#include <array>
#include <csignal>

#include "comm/comm.h"
#include "comm/discovery/advertising/advertising.h"
#include "comm/transport/bad_address_cache.h"
#include "config/store/store.h"
#include "crypto/portable/oxk_client_api.h"
#include "crypto/start.h"
#include "dclient/auth/password_manager.h"
#include "dclient/control/referral_handler.h"
#include "dclient/core/context/table.h"
#include "dclient/core/resolve/address_sources.h"
#include "dclient/default_server.h"
#include "dsutil/component.h"
#include "dsutil/dsutil.h"
#include "dsutil/error.h"
#include "dsutil/error_log.h"
#include "dsutil/host/hooks.h"
#include "dsutil/scope_exit.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/sync/lock.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/trace/trace_settings.h"
#include "platform/ovp/modules.h"

namespace vtx {
namespace {

// Guards the two below, and is held for the whole of a start or stop. Any other lock may be taken
// under it.
constinit Mutex startLock;
constinit uint32_t users = 0;
constinit bool storeStarted = false;

constexpr std::array DDSLoadTable{
    Component{DSUtilInit, DSUtilExit},
    Component{SYInit, SYExit},
    Component{[](OVP_ModHandle_t*) { return ATInit(); }, ATExit},
    Component{NCInit, NCExit},
    Component{UCInit, UCExit},
    Component{KTVInit, KTVExit},
    Component{SAInit, SAExit},
    Component{[](OVP_ModHandle_t*) { return LoadDClient(); }, UnloadDClient},
    Component{OXKClientAPI::init, OXKClientAPI::exit},
};

// What the components of the table take for granted.
int32_t startFoundation(OVP_ModHandle_t* module) {
  VTX_TRY(OVP_Startup(module));
  v2k_i18n_init();
  // The library runs without a configuration too.
  storeStarted = CfgInit(OVP_ProcessHandle(), 0) == 0;
  readTraceSettings();
  setModuleHandle(module);
  return 0;
}

void stopFoundation() {
  closeTraceFile();
  if (storeStarted) CfgExit();
  OVP_Cleanup();
  v2k_i18n_exit();
}

// A disposition that the process has chosen stays.
int32_t ignoreBrokenPipes() {
  struct sigaction action {};
  if (sigaction(SIGPIPE, nullptr, &action) != 0) {
    err_warn("Failed to get the handler for SIGPIPE");
    return DSMakeError(ERR_SYSTEM_FAILURE);
  }
  if (action.sa_handler == SIG_DFL) {
    action.sa_handler = SIG_IGN;
    action.sa_flags |= SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
  }
  return 0;
}

int32_t start(OVP_ModHandle_t* module) {
  VTX_TRY(startFoundation(module));
  ScopeExit foundation{stopFoundation};
  VTX_TRY(startComponents(DDSLoadTable, module));
  ScopeExit components{[] { stopComponents(DDSLoadTable); }};

  NCSetDisableBAC(BAC_CLOSE_AT_CONSOLE);
  VTX_TRY(chooseDefaultServer());
  VTX_TRY(ignoreBrokenPipes());
  if (DCSetGetLastReferralAddrs(TreeReferralHandler) != 0)
    err_warn("Failed to register Tree Referral Handler.");

  components.dismiss();
  foundation.dismiss();
  return 0;
}

void stop() {
  DCSetGetLastReferralAddrs(nullptr);
  stopComponents(DDSLoadTable);
  stopFoundation();
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DDSInit(OVP_ModHandle_t* module) {
  const Lock lock{startLock};
  if (users == 0) VTX_TRY(start(module));
  ++users;
  return 0;
}

void DDSExit() {
  const Lock lock{startLock};
  if (users != 0 && --users == 0) stop();
}
