#include "dclient/ops/values/store_value.h"

#include "dclient/core/names/caller_form.h"

namespace vtx {
namespace {

constexpr size_t kLengthSize = sizeof(uint32_t);

// Moves past the next item if its length is 0.
bool skipEmpty(Reader& reply) {
  const bool empty = reply.remaining() >= kLengthSize && load<uint32_t>(reply.position()) == 0;
  if (empty) reply.skip(kLengthSize);
  return empty;
}

// The decoders of compound values start behind the length word. They rely on the members of a
// braced list being evaluated in order.

void storeStringList(Reader& reply, ResultArea& area) {
  const uint32_t count = reply.count(kLengthSize);
  const std::span<const void*> strings = area.array<const void*>(count);
  for (const void*& string : strings) string = area.string(reply.align());
  area.record(DCStringList{count, strings.data()});
}

void storeFaxNumber(Reader& reply, ResultArea& area) {
  const void* string = area.string(reply);
  const uint32_t number = reply.align().u32();
  const ByteView data = reply.data();
  area.record(DCFaxNumber{string, number, size32(data), area.bytes(data)});
}

void storeNetAddress(Reader& reply, ResultArea& area) {
  const uint8_t* start = reply.position();
  reply.skip(sizeof(TransportType)).data();
  area.bytes({start, reply.position()}, alignof(DCNetAddress));
}

void storeOctetList(Reader& reply, ResultArea& area) {
  const uint32_t count = reply.count(kLengthSize);
  const std::span<DCOctets> items = area.array<DCOctets>(count);
  for (DCOctets& item : items) {
    const ByteView data = reply.align().data();
    item = {size32(data), area.bytes(data)};
  }
  area.record(DCOctetList{count, items.data()});
}

void storeEmail(Reader& reply, ResultArea& area) {
  area.record(DCEmail{reply.u32(), area.string(reply)});
}

void storePath(Reader& reply, ResultArea& area) {
  area.record(DCPath{reply.u32(), area.dn(reply), area.string(reply.align())});
}

void storeReplicaPointer(Reader& reply, ResultArea& area, ReplicaForm form) {
  DCReplicaPointer replica{area.dn(reply), reply.align().u32(), reply.u32(), 0, nullptr};
  if (form == ReplicaForm::Extended) replica.extra = reply.u32();
  const uint8_t* start = reply.position();
  reply.referral();
  replica.referral =
      reinterpret_cast<const Referral*>(area.bytes({start, reply.position()}, alignof(uint32_t)));
  area.record(replica);
}

void storeACL(Reader& reply, ResultArea& area) {
  DCACL acl{};
  if (!skipEmpty(reply)) acl.attribute = area.schemaName(reply);
  acl.subject = area.dn(reply.align());
  acl.privileges = reply.align().u32();
  area.record(acl);
}

void storeBackLink(Reader& reply, ResultArea& area) {
  area.record(DCBackLink{reply.u32(), area.dn(reply)});
}

void storeTypedName(Reader& reply, ResultArea& area) {
  area.record(DCTypedName{reply.u32(), reply.u32(), area.dn(reply)});
}

// The next three return the length of the value.

template <class Value, class OnWire = Value>
uint32_t storeFixed(Reader& reply, ResultArea& area) {
  if (reply.u32() != sizeof(OnWire)) {
    area.check(DSMakeError(ERR_INVALID_RESPONSE));
  } else if constexpr (std::is_same_v<OnWire, bool>) {
    area.record(Value{reply.boolean()});
  } else {
    area.record(reply.value<Value>());
  }
  return sizeof(Value);
}

uint32_t storeText(Reader& reply, ResultArea& area, void* (ResultArea::*store)(Reader&)) {
  // A byte of padding above UTF-16 text would make its length depend on what was stored before.
  if (area.ok() && reinterpret_cast<uintptr_t>(area.back()) % alignof(char16_t) != 0) {
    area.check(withForm(area.context(), [&](const CallerForm& form) {
      if (form.unicode()) area.take(0, alignof(char16_t));
    }));
  }
  const uint8_t* top = area.back();
  (area.*store)(reply);
  return static_cast<uint32_t>(top - area.back());
}

template <class Store, class... Options>
uint32_t storeCompound(Reader& reply, ResultArea& area, Store store, Options... options) {
  const uint8_t* top = area.back();
  store(reply.skip(kLengthSize), area, options...);
  return static_cast<uint32_t>(top - area.back());
}

uint32_t storeByForm(Reader& reply, ResultArea& area, ValueForm form, ReplicaForm replicas) {
  using enum ValueForm;
  switch (form) {
    case Boolean: return storeFixed<uint32_t, bool>(reply, area);
    case Number: return storeFixed<uint32_t>(reply, area);
    case TimeStamp: return storeFixed<TIMESTAMP>(reply, area);
    case String: return storeText(reply, area, &ResultArea::string);
    case DN: return storeText(reply, area, &ResultArea::dn);
    case ClassName: return storeText(reply, area, &ResultArea::schemaName);
    case StringList: return storeCompound(reply, area, storeStringList);
    case FaxNumber: return storeCompound(reply, area, storeFaxNumber);
    case NetAddress: return storeCompound(reply, area, storeNetAddress);
    case OctetList: return storeCompound(reply, area, storeOctetList);
    case Email: return storeCompound(reply, area, storeEmail);
    case Path: return storeCompound(reply, area, storePath);
    case ReplicaPointer: return storeCompound(reply, area, storeReplicaPointer, replicas);
    case ACL: return storeCompound(reply, area, storeACL);
    case BackLink: return storeCompound(reply, area, storeBackLink);
    case TypedName: return storeCompound(reply, area, storeTypedName);
    case Unknown:
    case NoData:
    case Bytes: break;
  }
  const ByteView data = reply.data();
  area.bytes(data);
  return size32(data);
}

int32_t alignDown(const uint8_t* bottom, uint8_t** top, size_t alignment) {
  if (*top < bottom) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  *top -= static_cast<size_t>(*top - bottom) % alignment;
  return 0;
}

}  // namespace

void storeValue(Reader& reply, ResultArea& area, DCVALUE& value, ReplicaForm replicas) {
  if (skipEmpty(reply)) {
    value.length = 0;
    value.value = nullptr;
  } else {
    value.length = storeByForm(reply, area, formOf(value.syntax), replicas);
    value.value = area.back();
  }
}

}  // namespace vtx

using namespace vtx;

int32_t AlignDown32(const uint8_t* bottom, uint8_t** top) {
  return alignDown(bottom, top, alignof(uint32_t));
}

int32_t AlignDownNative(const uint8_t* bottom, uint8_t** top) {
  return alignDown(bottom, top, alignof(void*));
}

int32_t WGetAttrValue(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                      uint32_t extendedReplicas, uint32_t syntax, uint8_t* bottom, uint8_t** top) {
  return storeAt(context, cursor, limit, bottom, top, [&](Reader& reader, ResultArea& area) {
    DCVALUE value{};
    value.syntax = syntax;
    storeValue(reader, area, value, replicaForm(extendedReplicas));
  });
}

int32_t AddReplicaToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                           uint32_t extended, uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, extended, SYNTAX_REPLICA_POINTER, bottom, top);
}

int32_t AddDataToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                        uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_BYTES_1, bottom, top);
}

int32_t AddCIListToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                          uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_STRING_LIST_1, bottom, top);
}

int32_t AddFaxNumberToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                             uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_FAX_NUMBER, bottom, top);
}

int32_t AddNetAddressToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                              uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_NET_ADDRESS, bottom, top);
}

int32_t AddOctetListToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                             uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_OCTET_LIST, bottom, top);
}

int32_t AddEMailAddressToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                                uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_EMAIL, bottom, top);
}

int32_t AddPathToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                        uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_PATH, bottom, top);
}

int32_t AddACLToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                       uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_ACL, bottom, top);
}

int32_t AddBacklinkToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                            uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_BACK_LINK_1, bottom, top);
}

int32_t AddTypedNameToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                             uint8_t* bottom, uint8_t** top) {
  return WGetAttrValue(context, cursor, limit, 0, SYNTAX_TYPED_NAME, bottom, top);
}
