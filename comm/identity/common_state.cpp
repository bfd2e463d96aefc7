#include "comm/identity/common_state.h"

#include "comm/identity/identity_table.h"
#include "comm/transport/bad_address_cache.h"
#include "comm/transport/local_referral.h"
#include "dsutil/error.h"
#include "dsutil/scope_exit.h"

using namespace vtx;

int32_t NCCommonInit(OVP_ModHandle_t* /*module*/) {
  ScopeExit undo{NCCommonExit};
  VTX_TRY(startIdentityTable());
  VTX_TRY(startLocalReferral());
  VTX_TRY(startBadAddressCache());
  undo.dismiss();
  return 0;
}

void NCCommonExit() {
  stopBadAddressCache();
  stopLocalReferral();
  stopIdentityTable();
}
