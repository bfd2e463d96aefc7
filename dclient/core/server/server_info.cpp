#include "dclient/core/server/server_info.h"

#include "comm/connection/costs.h"
#include "comm/connection/properties.h"
#include "comm/discovery/default_addresses.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

// The first reply room for a server's name and addresses, and what each further attempt adds.
constexpr uint32_t kServerNameStep = 8192;

int32_t askForServerName(Request& request) {
  const uint32_t flags = nameFormFlags(request.context(), kCommonNameForm);
  return sendGrowing(request, kServerNameStep, [&](Request& ask) { ask.version(0).u32(flags); });
}

void getServerDN(ContextHandle context, Reader& reply, void* name) {
  if (name == nullptr) {
    reply.data();
    return;
  }
  AnyDN whole;
  uint32_t size = 0;
  if (reply.check(readDN(context, reply, whole, &size)).ok()) copyBytes(name, {whole.data(), size});
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCGetServerName(ContextHandle context, void* name, uint32_t size, uint32_t* referralSize,
                        Referral* referral) {
  Request request{context, Verb::GetServerNetAddress, kServerNameStep};
  VTX_TRY(askForServerName(request));

  Reader reply = request.reply();
  getServerDN(context, reply, name);
  const Referral* addresses = reply.align().referral();
  VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));

  setIfWanted(referralSize, SizeOfReferral(addresses));
  return referral == nullptr ? 0 : Writer{referral, size}.referral(addresses).error();
}

int32_t DCGetConnectedAddress(ContextHandle context, TransportType* type, uint32_t size,
                              uint32_t* length, void* address) {
  ConnHandle connection = VTX_NO_HANDLE;
  VTX_TRY(DCGetContextInfo(context, nullptr, &connection));

  TransportType ownType = 0;
  uint32_t ownLength = 0;
  if (type == nullptr) type = &ownType;
  if (length == nullptr) length = &ownLength;
  VTX_TRY(NCGetConnectionTransport(connection, type, size, length, address));
  const bool onlyTypeWanted = size == 0 && *type != TRANSPORT_NAME;
  return onlyTypeWanted || *length != 0 ? 0 : DSMakeError(ERR_INVALID_CONN_HANDLE);
}

int32_t DCSetDefaultAddress(TransportType type, uint32_t length, const void* address) {
  return NCSetDefaultNameServiceAddress(NAME_SERVICE_DIRECTORY, type, length, address);
}

int32_t DCGetDefaultAddress(TransportType* type, uint32_t size, uint32_t* length, void* address) {
  return NCGetDefaultNameServiceAddress(NAME_SERVICE_DIRECTORY, type, size, length, address);
}

int32_t DCGetConnTblAddresses(uint32_t size, uint32_t* bytesNeeded, uint32_t* count,
                              NCADDRESS* buffer) {
  return NCGetConnectedAddresses(size, bytesNeeded, count, buffer);
}
