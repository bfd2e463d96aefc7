#include "dclient/auth/login_verbs.h"

#include "crypto/auth_buffers.h"
#include "crypto/pending_logins.h"
#include "dclient/auth/auth_data.h"
#include "dclient/core/messages/request.h"
#include "dsutil/scope_exit.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr uint32_t kBeginLoginSize = 12;
constexpr uint32_t kFinishLoginSize = 4096;
constexpr uint32_t kMaxLoginBufferSize = kFinishLoginSize - 4 * sizeof(uint32_t);

int32_t traceFailure(const char* format, ContextHandle context, int32_t result) {
  if (result != 0) trace(TAG_VCLN, TraceLevel::Error, format, context, result);
  return result;
}

int32_t readGrant(ContextHandle context, uint32_t atHandle, Reader reply, KeyGrant& grant) {
  grant.validFrom = reply.u32();
  grant.validTo = reply.u32();
  const ByteView answer = readAuthData(reply);
  VTX_TRY(reply.error());

  void* key = nullptr;
  const int32_t error = traceFailure(
      "DS Finish Login response auth. by context %08x failed %E", context,
      ATProcessLoginAuthBufResp(context, atHandle, size32(answer), answer.data(), &key));
  // Lack of memory must not pass for a wrong password.
  if (error != 0)
    return error == ERR_INSUFFICIENT_MEMORY ? error : DSMakeError(ERR_FAILED_AUTHENTICATION);
  grant.privateKey = adoptBlob(key);
  return 0;
}

}  // namespace

int32_t requestPrivateKey(ContextHandle context, const void* serverKey, uint32_t seed,
                          const uint8_t* hash, KeyPurpose purpose, KeyGrant& grant) {
  uint32_t atHandle = 0;
  uint32_t size = 0;
  void* block = nullptr;
  VTX_TRY(traceFailure(
      "Attempted generate auth. buffer for DS Finish Login by context %08x failed %E", context,
      ATGenerateLoginAuthBuf(context, hash, seed, serverKey, &atHandle, &size, &block)));
  const Buffer loginBuffer = Buffer::adopt(block, size);
  const ScopeExit endLogin{[&] { ATBFreeContext(atHandle, context); }};
  if (size > kMaxLoginBufferSize) return DSMakeError(ERR_INSUFFICIENT_MEMORY);

  Request request{context, Verb::FinishLogin, kFinishLoginSize};
  request.version(2).u32(static_cast<uint32_t>(purpose)).entryID().data(loginBuffer);
  const int32_t result =
      traceFailure("DS Finish Login request for context %08x failed %E", context, request.send());
  if (result != 0 && result != ERR_PASSWORD_EXPIRED) return result;
  grant.warning = result;
  return readGrant(context, atHandle, request.reply(), grant);
}

}  // namespace vtx

using namespace vtx;

int32_t DCBeginLogin(ContextHandle context, uint32_t* objectID, uint32_t* seed) {
  Request request{context, Verb::BeginLogin, kBeginLoginSize};
  request.version(0).entryID();
  VTX_TRY(request.send());

  Reader reply = request.reply();
  *objectID = reply.u32();
  *seed = reply.u32();
  VTX_TRY(reply.error());
  ATSeedRandom(sizeof *seed, seed);
  return 0;
}

int32_t GetPrivateKey(ContextHandle context, const void* serverKey, uint32_t seed,
                      const uint8_t* hash, uint32_t* validFrom, uint32_t* validTo,
                      void** privateKey) {
  *privateKey = nullptr;
  const bool wantsTimes = validFrom != nullptr || validTo != nullptr;
  KeyGrant grant;
  VTX_TRY(requestPrivateKey(context, serverKey, seed, hash,
                            wantsTimes ? KeyPurpose::Login : KeyPurpose::Other, grant));
  setIfWanted(validFrom, grant.validFrom);
  setIfWanted(validTo, grant.validTo);
  *privateKey = grant.privateKey.release();
  return grant.warning;
}
