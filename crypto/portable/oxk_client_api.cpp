// Starting the OXK client API, and the operations that the auth client carries out alone.
#include "crypto/portable/oxk_client_api.h"

#include <atomic>
#include <cstdlib>

#include "crypto/portable/function_table.h"
#include "dsutil/error.h"

namespace vtx {
namespace {

// Never destroyed, because other threads may go on using the instance while the process exits.
union Instance {
  constexpr Instance() noexcept : api{} {}
  ~Instance() {}

  OXKClientAPI api;
};

constinit Instance instance;
constinit std::atomic<bool> started = false;

}  // namespace
}  // namespace vtx

using namespace vtx;

IOXKClientAPI* OXKClientAPI::getInstance() {
  OVP_ModHandle_t* self = nullptr;
  if (!started && OVP_ModGetHandle(nullptr, &self) == 0) init(self);
  return &instance.api;
}

int32_t OXKClientAPI::init(OVP_ModHandle_t* module) {
  if (std::getenv("DISABLE_RCT") != nullptr) return 0;
  VTX_TRY(OXKClientFunctionTable::getInstance()->init(module));
  started = true;
  return 0;
}

void OXKClientAPI::exit() { started = false; }

int32_t OXKClientAPI::OXKAuthenticateConnection(ContextHandle context) {
  oxk::IAuthClient* client = loadedAuthClient();
  if (client == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  return client->authenticateConnection(context);
}

int32_t OXKClientAPI::OXKSetPublicCredentials(ContextHandle context) {
  oxk::IAuthClient* client = loadedAuthClient();
  if (client == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  return client->setPublicCredentials(context);
}

int32_t OXKClientAPI::configure_mechanisms(const std::set<std::string>& mechanisms,
                                           const std::map<std::string, std::string>& settings) {
  oxk::IAuthClient* client = loadedAuthClient();
  if (client == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  return client->configureMechanisms(mechanisms, settings);
}
