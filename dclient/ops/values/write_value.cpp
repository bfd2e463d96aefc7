#include "dclient/ops/values/write_value.h"

namespace vtx {
namespace {

// A caller's array, if it is there.
template <class T>
std::span<const T> itemsOf(MessageWriter& writer, const T* items, uint32_t count) {
  if (items != nullptr) return {items, count};
  if (count > 0) writer.fail(ERR_INVALID_PARAMETER);
  return {};
}

MessageWriter& writeBytes(MessageWriter& writer, const void* data, uint32_t length) {
  return writer.data(itemsOf(writer, static_cast<const uint8_t*>(data), length));
}

void writeFields(MessageWriter& writer, const DCStringList& list) {
  writer.u32(list.count);
  for (const void* string : itemsOf(writer, list.strings, list.count)) {
    writer.align().callerString(string);
  }
}

void writeFields(MessageWriter& writer, const DCFaxNumber& fax) {
  writer.callerString(fax.string).align().u32(fax.number);
  writeBytes(writer, fax.data, fax.length).align();
}

void writeFields(MessageWriter& writer, const DCOctetList& list) {
  writer.u32(list.count);
  for (const DCOctets& item : itemsOf(writer, list.items, list.count)) {
    writeBytes(writer.align(), item.data, item.length);
  }
}

void writeFields(MessageWriter& writer, const DCEmail& email) {
  writer.u32(email.number).callerString(email.string).align();
}

void writeFields(MessageWriter& writer, const DCPath& path) {
  writer.u32(path.number).dn(path.dn).align().callerString(path.string);
}

void writeFields(MessageWriter& writer, const DCReplicaPointer& replica, ReplicaForm form) {
  writer.dn(replica.dn).align().u32(replica.first).u32(replica.second);
  if (form == ReplicaForm::Extended) writer.u32(replica.extra);
  writer.referral(replica.referral);
}

void writeFields(MessageWriter& writer, const DCACL& acl) {
  writer.schemaName(acl.attribute).align().dn(acl.subject).align().u32(acl.privileges);
}

void writeFields(MessageWriter& writer, const DCBackLink& link) {
  writer.u32(link.number).dn(link.dn).align();
}

void writeFields(MessageWriter& writer, const DCTypedName& name) {
  writer.u32(name.first).u32(name.second).dn(name.dn).align();
}

template <class Value, class... Options>
MessageWriter& writeCompound(MessageWriter& writer, const void* value, Options... options) {
  return writer.sized([&] { writeFields(writer, load<Value>(value), options...); });
}

// It is the same in memory and on the wire.
MessageWriter& writeNetAddress(MessageWriter& writer, const void* value) {
  const uint32_t length = load<DCNetAddress>(value).length;
  if (length > writer.remaining()) return writer.fail(ERR_INSUFFICIENT_BUFFER);
  return writer.data(byteView(value, sizeof(DCNetAddress) + length));
}

}  // namespace

MessageWriter& writeValue(MessageWriter& writer, uint32_t syntax, uint32_t length,
                          const void* value, ReplicaForm replicas) {
  using enum ValueForm;
  const ValueForm form = formOf(syntax);
  if (value == nullptr && form != Bytes && form != Unknown) return writer.u32(0);
  switch (form) {
    case NoData: return writer.u32(0);
    case Bytes: return writeBytes(writer, value, length);
    case Boolean: return writer.u32(sizeof(uint8_t)).boolean(load<uint32_t>(value) != 0);
    case Number: return writeBytes(writer, value, sizeof(uint32_t));
    case TimeStamp: return writeBytes(writer, value, sizeof(TIMESTAMP));
    case String: return writer.callerString(value);
    case DN: return writer.dn(value);
    case ClassName: return writer.schemaName(value);
    case StringList: return writeCompound<DCStringList>(writer, value);
    case FaxNumber: return writeCompound<DCFaxNumber>(writer, value);
    case NetAddress: return writeNetAddress(writer, value);
    case OctetList: return writeCompound<DCOctetList>(writer, value);
    case Email: return writeCompound<DCEmail>(writer, value);
    case Path: return writeCompound<DCPath>(writer, value);
    case ReplicaPointer: return writeCompound<DCReplicaPointer>(writer, value, replicas);
    case ACL: return writeCompound<DCACL>(writer, value);
    case BackLink: return writeCompound<DCBackLink>(writer, value);
    case TypedName: return writeCompound<DCTypedName>(writer, value);
    case Unknown: break;
  }
  return writer.fail(ERR_INVALID_PARAMETER);
}

}  // namespace vtx

using namespace vtx;

int32_t DCWPutValue(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                    const uint8_t* limit, uint32_t syntax, uint32_t length, const void* value) {
  return writeAt(context, cursor, limit, [&](MessageWriter& writer) {
    writeValue(writer, syntax, length, value, replicaForm(extendedReplicas));
  });
}

int32_t DCWPutReplicaPointer(ContextHandle context, uint32_t extended, uint8_t** cursor,
                             const uint8_t* limit, const DCReplicaPointer* value) {
  return DCWPutValue(context, extended, cursor, limit, SYNTAX_REPLICA_POINTER, 0, value);
}

int32_t DCWPutCIList(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                     const DCStringList* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_STRING_LIST_1, 0, value);
}

int32_t DCWPutFaxNumber(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                        const DCFaxNumber* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_FAX_NUMBER, 0, value);
}

int32_t DCWPutNetAddress(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                         const DCNetAddress* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_NET_ADDRESS, 0, value);
}

int32_t DCWPutOctetList(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                        const DCOctetList* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_OCTET_LIST, 0, value);
}

int32_t DCWPutEmail(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                    const DCEmail* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_EMAIL, 0, value);
}

int32_t DCWPutPath(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                   const DCPath* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_PATH, 0, value);
}

int32_t DCWPutObjectACL(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                        const DCACL* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_ACL, 0, value);
}

int32_t DCWPutBackLink(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                       const DCBackLink* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_BACK_LINK_1, 0, value);
}

int32_t DCWPutTypedName(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                        const DCTypedName* value) {
  return DCWPutValue(context, 0, cursor, limit, SYNTAX_TYPED_NAME, 0, value);
}
