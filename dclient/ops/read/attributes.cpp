#include "dclient/ops/read/attributes.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_form.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

// Ends a walk with an error that is not the callback's.
int32_t giveUp(Reader& reply, int32_t error) {
  if (!reply.ok()) return DSMakeError(ERR_INVALID_RESPONSE);
  return reply.check(error).error();
}

AttributeHeader readHeaderFields(Reader& reply, bool hasValues) {
  AttributeHeader header;
  if (hasValues) header.syntax = reply.u32();
  const uint8_t* start = reply.position();
  reply.string();
  header.name = {start, reply.position()};
  if (hasValues) header.valueCount = reply.align().u32();
  return header;
}

}  // namespace

uint32_t AttributeFormat::readCount(Reader& reply) const {
  if (reply.u32() != infoType_) reply.fail(ERR_INVALID_RESPONSE);
  return reply.u32();
}

AttributeHeader AttributeFormat::readHeader(Reader& reply) const {
  return readHeaderFields(reply.align(), hasValues());
}

void AttributeFormat::readStamp(Reader& reply, DCVALUE& value) const {
  reply.align();
  value.flags = VALUE_SHOWN;
  if (kind() == INFO_STAMPED_VALUES || kind() == INFO_VALUE_STAMPS) {
    value.flags = reply.u32();
    value.timeStamp = reply.timeStamp();
  }
}

void AttributeFormat::storeValue(Reader& reply, ResultArea& area, DCVALUE& value) const {
  if (kind() == INFO_VALUE_STAMPS) {
    value.length = reply.u32();
  } else {
    vtx::storeValue(reply, area, value, replicas_);
  }
}

void AttributeFormat::skipValue(Reader& reply) const {
  if (const uint32_t length = reply.u32(); kind() != INFO_VALUE_STAMPS) reply.skip(length);
}

DCVALUE storeHeader(const AttributeHeader& header, ResultArea& area) {
  DCVALUE value{};
  value.syntax = header.syntax;
  Reader name{header.name};
  value.attribute = area.schemaName(name);
  return value;
}

int32_t AttributeWalker::walk(Reader& reply, ByteSpan valueArea) {
  for (uint32_t left = format_.readCount(reply); left > 0; --left) {
    VTX_TRY(walkAttribute(reply, valueArea));
  }
  return reply.errorAs(ERR_INVALID_RESPONSE);
}

int32_t AttributeWalker::walkAttribute(Reader& reply, ByteSpan valueArea) {
  const AttributeHeader header = format_.readHeader(reply);
  Reader wireName{header.name};
  AnySchemaName name;
  const int32_t error = withForm(
      context_, [&](const CallerForm& form) { return form.readSchemaName(wireName, name); });
  if (error != 0 || !reply.ok()) return giveUp(reply, error);

  DCVALUE value{};
  value.syntax = header.syntax;
  value.attribute = name.data();
  if (!format_.hasValues()) return deliver(value);
  for (uint32_t left = header.valueCount; left > 0; --left) {
    VTX_TRY(walkValue(reply, valueArea, value));
  }
  return 0;
}

int32_t AttributeWalker::walkValue(Reader& reply, ByteSpan valueArea, DCVALUE& value) {
  format_.readStamp(reply, value);
  if (!hasAny(value.flags, VALUE_SHOWN) &&
      !hasAny(DCContextFlags(context_), CTX_LIST_READ_OPTION)) {
    format_.skipValue(reply);
    return reply.errorAs(ERR_INVALID_RESPONSE);
  }
  ResultArea area{context_, valueArea};
  format_.storeValue(reply, area, value);
  return reply.ok() && area.ok() ? deliver(value) : giveUp(reply, area.error());
}

int32_t AttributeWalker::deliver(const DCVALUE& value) {
  ++delivered_;
  return callback_ != nullptr ? callback_(context_, &value, user_) : 0;
}

}  // namespace vtx

using namespace vtx;

int32_t WGetReadBuffer(const uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                       uint32_t infoType, uint32_t extendedReplicas, uint32_t areaSize, void* area,
                       DCValueCallback callback, void* user) {
  Reader reader = Reader::between(*cursor, limit);
  AttributeWalker walker{context, {infoType, replicaForm(extendedReplicas)}, callback, user};
  VTX_TRY(walker.walk(reader, byteSpan(area, area != nullptr ? areaSize : 0)));
  *cursor = reader.position();
  return 0;
}

int32_t WGetReadDCVALUEHeader(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                              uint32_t withSyntax, uint8_t* bottom, uint8_t** top, DCVALUE* value,
                              uint32_t* valueCount) {
  return storeAt(context, cursor, limit, bottom, top, [&](Reader& reader, ResultArea& area) {
    const AttributeHeader header = readHeaderFields(reader, withSyntax != 0);
    setIfWanted(value, storeHeader(header, area));
    setIfWanted(valueCount, header.valueCount);
  });
}
