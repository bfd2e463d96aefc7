#include "dclient/ops/schema/upkeep.h"

#include "dclient/ops/schema/definition_pages.h"

using namespace vtx;

namespace {

constexpr uint32_t kWordsSize = 12;
constexpr uint32_t kResetSchema = 0x1;

}  // namespace

int32_t DCSchemaIsInUseLocally(ContextHandle context, const void* name, uint32_t kind) {
  Request request{context, Verb::SchemaIsInUseLocally, kSchemaRequestSize};
  request.version(0).u32(kind).schemaName(name);
  return request.send(kNoReply);
}

int32_t DCNewSchemaEpoch(ContextHandle context) {
  Request request{context, Verb::NewSchemaEpoch, kWordsSize};
  request.version(0).u32(0);
  return request.send(kNoReply);
}

int32_t DCSchemaReset(ContextHandle context) {
  Request request{context, Verb::NewSchemaEpoch, kWordsSize};
  request.version(1).u32(kResetSchema);
  return request.send(kNoReply);
}

int32_t DCRequestSchemaSync(ContextHandle context, uint32_t value) {
  Request request{context, Verb::SyncSchema, kWordsSize};
  request.version(0).u32(0).u32(value);
  return request.send();
}
