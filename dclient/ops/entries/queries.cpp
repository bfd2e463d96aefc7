/*
 * Sends single requests about the current entry and reads one value from each reply. The
 * comparisons share `compare`, which expects a request with its version, and any flags, already
 * written and adds the rest. Outputs are optional and are stored before the reader's error is
 * returned, so they mean something only when the result is 0.
 */
#include "dclient/ops/entries/queries.h"

#include "dclient/core/messages/request.h"
#include "dclient/ops/values/write_value.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kCompareSize = 218;  // beside the value
constexpr uint32_t kCompareWithFlagsSize = 222;
constexpr uint32_t kMemberSize = 600;
constexpr uint32_t kEntryCountSize = 12;

// Completes a request that has its header, and sends it.
int32_t compare(Request& request, const void* attribute, uint32_t syntax, uint32_t length,
                const void* value, uint32_t* matches) {
  writeValue(request.entryID().u32(1).schemaName(attribute).align().u32(1), syntax, length, value);
  VTX_TRY(request.send());
  Reader reply = request.reply();
  setIfWanted(matches, reply.boolean());
  return reply.error();
}

}  // namespace

int32_t DCCompareAttribute(ContextHandle context, const void* attribute, uint32_t syntax,
                           uint32_t length, const void* value, uint32_t* matches) {
  // Widened before the addition: in 32 bits, a length of 4294967280 plus 218 would wrap round to
  // 202.
  Request request{context, Verb::Compare, size_t{length} + kCompareSize};
  return compare(request.version(0), attribute, syntax, length, value, matches);
}

int32_t DCCompareAttributeEx(ContextHandle context, const void* attribute, uint32_t syntax,
                             uint32_t length, const void* value, uint32_t flags,
                             uint32_t* matches) {
  Request request{context, Verb::Compare, size_t{length} + kCompareWithFlagsSize};
  request.version(1).u32(flags);
  const int32_t result = compare(request, attribute, syntax, length, value, matches);
  // A server that does not know version 1 gets the same question as version 0. That form has no
  // flags, so the answer then ignores them. Other errors are not retried.
  if (result != ERR_INVALID_API_VERSION) return result;
  return DCCompareAttribute(context, attribute, syntax, length, value, matches);
}

int32_t DCIsMember(ContextHandle context, const void* attribute, const void* dn,
                   uint32_t* isMember) {
  Request request{context, Verb::Compare, kMemberSize};
  // No length is given for the DN, so it cannot add to the size of the request as a value does in
  // DCCompareAttribute; name and attribute have to fit in kMemberSize.
  return compare(request.version(0), attribute, SYNTAX_DN, 0, dn, isMember);
}

int32_t DCGetPartitionEntryCount(ContextHandle context, uint32_t* count) {
  Request request{context, Verb::PartitionEntryCount, kEntryCountSize};
  request.version(0).u32(0).entryID();
  VTX_TRY(request.send());
  Reader reply = request.reply();
  setIfWanted(count, reply.u32());
  return reply.error();
}
