#include "dclient/auth/rct_queries.h"

#include <string_view>

#include "crypto/portable/oxk_client_api.h"
#include "crypto/portable/result_lists.h"
#include "dsutil/error.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

bool claimsToBeCA(const PairList& facts) {
  for (const auto* fact = facts.get(); fact != nullptr; fact = fact->next) {
    if (std::string_view{fact->name} == "RCTCA" && std::string_view{fact->value} == "true") {
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t DCGetOXKClientAPI(IOXKClientAPI** api) {
  if (api == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *api = OXKClientAPI::getInstance();
  return 0;
}

int32_t DCOXKRetrieveOXKMechList(ContextHandle context, IOXKClientAPI::string_list** mechanisms) {
  return OXKClientAPI::getInstance()->get_peer_mechanisms(context, mechanisms);
}

void DCOXKFreeOXKMechList(IOXKClientAPI::string_list* mechanisms) { FreeList{}(mechanisms); }

int32_t DCOXKisServerOXKCA(ContextHandle context, uint8_t* isCA) {
  IOXKClientAPI::string_list* first = nullptr;
  VTX_TRY(DCOXKRetrieveOXKMechList(context, &first));
  const NameList mechanisms{first};

  bool found = false;
  for (const auto* mechanism = first; mechanism != nullptr && !found; mechanism = mechanism->next) {
    IOXKClientAPI::avpair_list* facts = nullptr;
    VTX_TRY(OXKClientAPI::getInstance()->get_server_info(context, mechanism->name, &facts));
    found = claimsToBeCA(PairList{facts});
  }
  setIfWanted(isCA, found);
  return 0;
}
