#include "dclient/ops/drivers/drivers.h"

#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/drivers/operation.h"

using namespace vtx;

namespace {

constexpr uint32_t kRequestSize = 538;
constexpr uint32_t kClearDriverSet = 1;

// A request that names an entry, or whose reply does.
class NamingRequest : public Request {
 public:
  NamingRequest(ContextHandle context, Verb verb, DriverOperation operation, uint32_t variant = 0,
                size_t size = kRequestSize)
      : Request(context, verb, size) {
    u32(number(operation)).u32(variant).u32(nameFormFlags(context, kCommonNameForm));
  }
};

}  // namespace

int32_t DCSetIntegrationDriverSet(ContextHandle context, const void* dn) {
  NamingRequest request{context, Verb::VRSetOperation, DriverOperation::DriverSet,
                        dn == nullptr ? kClearDriverSet : 0};
  if (dn != nullptr) request.dn(dn);
  return request.send(kNoReply);
}

int32_t DCGetIntegrationDriverSet(ContextHandle context, void* dn) {
  if (dn == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  NamingRequest request{context, Verb::VRGetOperation, DriverOperation::DriverSet};
  VTX_TRY(request.send());

  Reader reply = request.reply();
  AnyDN name;
  uint32_t size = 0;
  VTX_TRY(readDN(context, reply, name, &size));
  copyBytes(dn, {name.data(), size});
  return 0;
}

int32_t DCSetIntegrationDriverState(ContextHandle context, const DCDriverState* driver) {
  if (driver == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  NamingRequest request{context, Verb::VRSetOperation, DriverOperation::DriverState};
  request.u32(driver->state).dn(&driver->dn);
  return request.send(kNoReply);
}

int32_t DCGetIntegrationDriverState(ContextHandle context, DCDriverState* driver) {
  if (driver == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  NamingRequest request{context, Verb::VRGetOperation, DriverOperation::DriverState};
  request.dn(&driver->dn);
  VTX_TRY(request.send());

  Reader reply = request.reply();
  const uint32_t state = reply.u32();
  if (reply.ok()) driver->state = state;
  return reply.error();
}

int32_t DCReSyncDriver(ContextHandle context, uint32_t version, const void* driverDN) {
  if (version != 0) return DSMakeError(ERR_INVALID_API_VERSION);
  NamingRequest request{context, Verb::VRGetOperation, DriverOperation::ResyncDriver, version};
  request.dn(driverDN);
  return request.send(kNoReply);
}

int32_t DCUpdateDriverTimestamp(ContextHandle context, uint32_t first, uint32_t second) {
  Request request{context, Verb::VRSetOperation, kRequestSize};
  request.u32(number(DriverOperation::DriverTimestamp)).u32(0).u32(first).u32(second);
  return request.send(kNoReply);
}

int32_t DCMigrateApplication(ContextHandle context, uint32_t version, const void* dn,
                             uint32_t length, const void* data) {
  if (version != 0) return DSMakeError(ERR_INVALID_API_VERSION);
  if (length > UINT32_MAX - kRequestSize || (data == nullptr && length != 0)) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  NamingRequest request{context, Verb::VRSetOperation, DriverOperation::MigrateApplication, version,
                        kRequestSize + length};
  request.dn(dn).align().data(byteView(data, length));
  return request.send(kNoReply);
}
