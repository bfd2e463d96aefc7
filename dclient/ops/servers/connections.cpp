#include "dclient/ops/servers/connections.h"

#include "comm/connection/properties.h"
#include "config/host/error_mapping.h"
#include "dclient/auth/authenticate.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/names/caller_strings.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/server/connect.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/ops/entries/attribute_values.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/names/special_names.h"

using namespace vtx;

namespace {

// The record of ENTRY_DN, and room for that.
struct DNRecord {
  const void* dn;
  AnyDN room;
};

// Connects to the server whose entry is the current one.
int32_t connectToCurrentEntry(ContextHandle context) {
  AnySchemaName attribute;
  VTX_TRY(DCCUniToContext(context, networkAddressName, size32(attribute), attribute.data()));
  Referral* addresses = nullptr;
  VTX_TRY(DCGetNetAddresses(context, attribute.data(), &addresses));
  const PersistentReferral owner{addresses};
  return DCConnectToReferral(context, 0, addresses);
}

// The addresses of all servers that hold the current entry. They lie in `buffer`.
int32_t findReplicas(ContextHandle context, Buffer& buffer, std::span<NCADDRESS>& replicas) {
  ESpec entry;
  AnyDN parts;
  VTX_TRY(DCGetESpec(context, &entry, VTX_TUNED_NAME_SIZE, parts.data()));
  return findReadableReplicas(context, entry, buffer, replicas);
}

int32_t connectThrough(ContextHandle context, const NCADDRESS& replica, const void* serverDN) {
  VTX_TRY(DCConnectToAddress(context, 0, replica.type, replica.length, replica.data));
  VTX_TRY(DCResolveName(context, RESOLVE_READABLE, serverDN));
  VTX_TRY(DCAuthenticateConnection(context));
  return connectToCurrentEntry(context);
}

}  // namespace

int32_t DCConnectToServerByName(ContextHandle context, const void* serverDN) {
  int32_t result = DCResolveName(context, RESOLVE_READABLE, serverDN);
  if (result == 0) result = connectToCurrentEntry(context);
  if (result != ERR_NO_SUCH_ATTRIBUTE && result != ERR_NO_SUCH_VALUE) return result;

  // Another replica may have the addresses, or show them to a client that it knows.
  Buffer buffer;
  std::span<NCADDRESS> replicas;
  VTX_TRY(findReplicas(context, buffer, replicas));
  for (const NCADDRESS& replica : replicas) {
    result = connectThrough(context, replica, serverDN);
    if (result == 0) break;
  }
  return result;
}

int32_t DCGetConnectionDN(ContextHandle context, int32_t connectionNumber, void* dn) {
  if (dn == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  ConnHandle connection = VTX_NO_HANDLE;
  VTX_TRY(DCGetContextInfo(context, nullptr, &connection));
  if (connectionNumber == VTX_OWN_CONNECTION) {
    VTX_TRY(NCGetConnectionInfo(connection, &connectionNumber, nullptr, nullptr, nullptr));
  }
  uint32_t entryID = VTX_NO_ID;
  VTX_TRY(asDirectoryError(NCGetConnectionEntryID(connection, connectionNumber, &entryID)));

  const ScopedEntry currentEntry{context};
  VTX_TRY(DCSetContextEntryID(context, entryID));
  DNRecord record;
  VTX_TRY(DCGetEntryInfo(context, ENTRY_DN, sizeof record, &record));
  return withForm(context, [&](const CallerForm& form) {
    const uint32_t size = form.sizeOfDN(record.dn);
    if (size > VTX_TUNED_NAME_SIZE) return DSMakeError(ERR_REMOTE_FAILURE);
    copyBytes(dn, byteView(record.dn, size));
    return 0;
  });
}
