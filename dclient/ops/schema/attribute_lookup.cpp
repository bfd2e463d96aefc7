#include "dclient/ops/schema/attribute_lookup.h"

#include "dclient/core/messages/request.h"
#include "dsutil/output.h"
#include "vtx/context.h"

using namespace vtx;

namespace {

constexpr uint32_t kLookupSize = 138;
constexpr uint32_t kWithDefinitions = 1;
constexpr size_t kReplyHeaderSize = 3 * sizeof(uint32_t);  // iteration, information type, count

}  // namespace

int32_t DCReadAttrDef(ContextHandle context, const void* name, uint32_t* syntax, uint32_t* flags,
                      uint32_t* upperBound, uint32_t* lowerBound) {
  Request request{context, Verb::ReadAttrDef, kLookupSize};
  request.version(0).u32(VTX_NO_ITERATION).u32(kWithDefinitions);
  request.boolean(false).align().u32(1).schemaName(name);
  VTX_TRY(request.send());

  Reader reply = request.reply();
  reply.skip(kReplyHeaderSize).string();
  Reader fields{reply.align().bytes(4 * sizeof(uint32_t))};
  VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));
  for (uint32_t* output : {flags, syntax, lowerBound, upperBound}) {
    setIfWanted(output, fields.u32());
  }
  return 0;
}
