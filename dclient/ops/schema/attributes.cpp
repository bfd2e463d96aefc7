#include "dclient/ops/schema/attributes.h"

#include "dclient/core/names/caller_form.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/paged_read.h"
#include "dclient/ops/schema/definition_pages.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kLookupSize = 138;
constexpr size_t kReplyHeaderSize = 3 * sizeof(uint32_t);  // iteration, information type, count

// All but the identifier.
DCATTRDEFVALUE readLimits(Reader& reply) {
  return {.flags = reply.align().u32(),
          .syntax = reply.u32(),
          .lowerBound = reply.u32(),
          .upperBound = reply.u32()};
}

// The identifier stays in the reply.
DCATTRDEFVALUE readDefinition(Reader& reply) {
  DCATTRDEFVALUE definition = readLimits(reply);
  const ByteView identifier = reply.data();
  definition.identifierLength = size32(identifier);
  definition.identifier = identifier.data();
  return definition;
}

int32_t storeAttribute(Reader& reply, uint32_t infoType, ResultArea& area) {
  DCAttrDefRecord record{.name = area.schemaName(reply.align())};
  if (infoType == SCHEMA_DEFINITIONS) {
    DCATTRDEFVALUE definition = readDefinition(reply);
    definition.identifier =
        area.bytes(byteView(definition.identifier, definition.identifierLength));
    record.definition = area.record(definition);
  }
  area.append(record);
  return area.result(reply, ERR_INVALID_RESPONSE);
}

}  // namespace

int32_t DCReadAttrDef(ContextHandle context, const void* name, uint32_t* syntax, uint32_t* flags,
                      uint32_t* upperBound, uint32_t* lowerBound) {
  if (name == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Request request{context, Verb::ReadAttrDef, kLookupSize};
  const void* const names[] = {name, nullptr};
  VTX_TRY(askForDefinitions(request, 0, VTX_NO_ITERATION, SCHEMA_DEFINITIONS, names));

  Reader reply = request.reply();
  reply.skip(kReplyHeaderSize).string();
  const DCATTRDEFVALUE definition = readLimits(reply);
  VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));
  setIfWanted(syntax, definition.syntax);
  setIfWanted(flags, definition.flags);
  setIfWanted(upperBound, definition.upperBound);
  setIfWanted(lowerBound, definition.lowerBound);
  return 0;
}

int32_t DCReadAttrDefToCB(ContextHandle context, uint32_t infoType, const void* const* names,
                          uint32_t sizeHint, DCAttrDefCallback callback, void* user) {
  if (infoType > SCHEMA_DEFINITIONS) return DSMakeError(ERR_INVALID_REQUEST);
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return readAllPages(
      context, Verb::ReadAttrDef, callbackPageSize(sizeHint),
      [&](Request& request, uint32_t iteration) {
        return askForDefinitions(request, 0, iteration, infoType, names);
      },
      [&](Reader& reply) { return openDefinitions(reply, infoType); },
      [&](Reader& reply) {
        AnySchemaName room;
        ResultArea area{context, room};
        const void* name = area.schemaName(reply.align());
        const DCATTRDEFVALUE definition =
            infoType == SCHEMA_NAMES ? DCATTRDEFVALUE{} : readDefinition(reply);
        VTX_TRY(area.result(reply, ERR_INVALID_RESPONSE));
        return callback(context, name, infoType == SCHEMA_NAMES ? nullptr : &definition, user);
      });
}

int32_t DCReadAttrDefToBuffer(ContextHandle context, uint32_t infoType, const void* const* names,
                              uint32_t sizeHint, uint32_t bufferSize, void* buffer,
                              uint32_t* count) {
  if (infoType > SCHEMA_DEFINITIONS) return DSMakeError(ERR_INVALID_REQUEST);
  return ContinuedRead{context, Verb::ReadAttrDef, continuedPageSize(sizeHint)}.fill(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) {
        return askForDefinitions(request, 0, iteration, infoType, names);
      },
      [&](Reader& reply) { return openDefinitions(reply, infoType); },
      [&](Reader& reply, ResultArea& area) { return storeAttribute(reply, infoType, area); });
}

int32_t DCDefineAttribute(ContextHandle context, const void* name,
                          const DCATTRDEFVALUE* definition) {
  if (definition == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Request request{context, Verb::DefineAttr, kSchemaRequestSize};
  request.version(0).u32(definition->flags).schemaName(name).align();
  request.u32(definition->syntax).u32(definition->lowerBound).u32(definition->upperBound);
  request.data(byteView(definition->identifier, definition->identifierLength));
  return request.send(kNoReply);
}

int32_t DCChangeAttributeDefinition(ContextHandle context, const void* name, uint32_t word1,
                                    uint32_t word2, uint32_t word3, uint32_t identifierLength,
                                    const void* identifier, uint32_t word4, uint32_t word5,
                                    uint32_t word6) {
  Request request{context, Verb::ChangeAttributeDef, kSchemaRequestSize};
  request.version(0).schemaName(name).align();
  request.u32(word1).u32(word2).u32(word3).u32(word4).u32(word5).u32(word6);
  request.data(byteView(identifier, identifierLength));
  return request.send(kNoReply);
}

int32_t DCRemoveAttributeDefinition(ContextHandle context, const void* name) {
  Request request{context, Verb::RemoveAttrDef, kSchemaRequestSize};
  request.version(0).schemaName(name);
  return request.send(kNoReply);
}
