#include "dclient/auth/public_keys.h"

#include "crypto/blob.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/server/server_info.h"
#include "dsutil/names/special_names.h"
#include "vtx/values.h"

namespace vtx {
namespace {

constexpr uint32_t kReadSizeStep = 4096;
constexpr uint32_t kNamesAndValues = 1;

int32_t sendRead(Request& request) {
  return sendGrowing(request, kReadSizeStep, [](Request& read) {
    read.version(0).u32(VTX_NO_ITERATION).entryID().u32(kNamesAndValues);
    read.boolean(false).align().u32(1).string(publicKeyName);
  });
}

int32_t takeKey(Reader reply, ByteView& key) {
  const uint32_t iteration = reply.u32();
  const uint32_t infoType = reply.u32();
  const uint32_t attributeCount = reply.u32();
  const uint32_t syntax = reply.u32();
  if (reply.string().size() > VTX_SCHEMA_NAME_SIZE) reply.fail(ERR_INSUFFICIENT_BUFFER);
  const uint32_t valueCount = reply.align().u32();
  key = reply.data();
  VTX_TRY(reply.error());

  const bool oneKey = iteration == VTX_NO_ITERATION && infoType == kNamesAndValues &&
                      attributeCount == 1 && syntax == SYNTAX_BYTES_2 && valueCount == 1;
  return oneKey && holdsBlob(key) ? 0 : DSMakeError(ERR_REMOTE_FAILURE);
}

int32_t handOut(ContextHandle context, int32_t (*read)(ContextHandle, Buffer&), void** out) {
  *out = nullptr;
  Buffer key;
  VTX_TRY(read(context, key));
  *out = key.release();
  return 0;
}

}  // namespace

int32_t readEntryKey(ContextHandle context, Buffer& key) {
  Request request{context, Verb::Read, kReadSizeStep};
  VTX_TRY(sendRead(request));
  ByteView value;
  VTX_TRY(takeKey(request.reply(), value));
  return key.assign(value);
}

// The server's entry may lie elsewhere, so a copy of the context goes to look for it.
int32_t readServerKey(ContextHandle context, Buffer& key) {
  OwnedContext copy;
  VTX_TRY(DCDuplicateContext(context, copy.out()));
  VTX_TRY(DCSetContextFlags(copy, CTX_UNICODE | CTX_TUNED_NAMES, 0));
  AnyDN server;
  VTX_TRY(DCGetServerName(copy, server.data(), 0, nullptr, nullptr));
  VTX_TRY(DCResolveName(copy, RESOLVE_READABLE_OR_SPARSE, server.data()));
  return readEntryKey(copy, key);
}

}  // namespace vtx

using namespace vtx;

int32_t DCGetPublicKey(ContextHandle context, uint32_t capacity, uint32_t* length, void* key) {
  Buffer value;
  VTX_TRY(readEntryKey(context, value));
  setIfWanted(length, value.size());
  return deliver(value, &capacity, key);
}

int32_t DCGetCertificate(ContextHandle context, void** key) {
  return handOut(context, readEntryKey, key);
}

int32_t GetCertificateFromConnection(ContextHandle context, void** key) {
  return handOut(context, readServerKey, key);
}
