#include "dclient/ops/schema/class_changes.h"

#include "dclient/ops/schema/definition_pages.h"

using namespace vtx;

namespace {

constexpr uint32_t kChangeSize = 16384;
constexpr uint32_t kChangeGrowth = 4096;

using Names = const void* const*;
using ACLs = std::span<const DCACL>;

void writeACL(MessageWriter& writer, const DCACL& acl) {
  writer.align().schemaName(acl.attribute).align().dn(acl.subject).align().u32(acl.privileges);
}

void writeLists(MessageWriter& writer, std::span<const Names> lists) {
  for (const Names names : lists) writeSchemaNames(writer.align(), names);
}

// What every version of a change begins with.
struct ClassChange {
  const void* name;
  std::array<Names, 2> attributes;
  std::array<ACLs, 2> acls;

  void write(MessageWriter& writer) const {
    writeLists(writer.schemaName(name), attributes);
    for (const ACLs list : acls) {
      writer.align().u32(size32(list));
      for (const DCACL& acl : list) writeACL(writer, acl);
    }
  }
};

template <class WriteRest>
int32_t sendChange(ContextHandle context, uint32_t version, const ClassChange& change,
                   WriteRest writeRest) {
  Request request{context, Verb::ModifyClassDef, kChangeSize};
  while (true) {
    change.write(request.version(version));
    writeRest(request);
    if (request.error() != ERR_INSUFFICIENT_BUFFER) return request.send();
    VTX_TRY(request.growBy(kChangeGrowth));
  }
}

}  // namespace

int32_t DCDefineClass(ContextHandle context, const void* name, const DCCLASSDEFVALUE* definition) {
  if (definition == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  size_t size = 3 * sizeof(uint32_t) + WSizeOfDCString(context, name) +
                alignUp(definition->identifierLength, 4);
  for (const Names names : definition->classLists) size += WSizeOfClassList(context, names);
  for (const Names names : definition->attributeLists) size += WSizeOfAttributeList(context, names);

  Request request{context, Verb::DefineClass, size};
  request.version(0).u32(definition->flags).schemaName(name).align();
  request.data(byteView(definition->identifier, definition->identifierLength));
  writeLists(request, definition->classLists);
  writeLists(request, definition->attributeLists);
  return request.send();
}

int32_t DCRemoveClass(ContextHandle context, const void* name) {
  Request request{context, Verb::RemoveClassDef, kSchemaRequestSize};
  request.version(0).schemaName(name);
  return request.send(kNoReply);
}

int32_t DCAddOptionalsToClass(ContextHandle context, const void* name, Names attributes) {
  return DCModifyClassDefinition(context, name, attributes, nullptr, 0, nullptr, 0, nullptr);
}

int32_t DCModifyClassDefinition(ContextHandle context, const void* name, Names attributesA,
                                Names attributesB, uint32_t aclCount1, const DCACL* acls1,
                                uint32_t aclCount2, const DCACL* acls2) {
  const ClassChange change{
      name, {attributesA, attributesB}, {ACLs{acls1, aclCount1}, ACLs{acls2, aclCount2}}};
  return sendChange(context, 0, change, [](MessageWriter& /*writer*/) {});
}

int32_t DCChangeClassDefinition(ContextHandle context, const void* name, uint32_t flags,
                                uint32_t identifierLength, const void* identifier,
                                Names attributesA, Names attributesB, Names attributesC,
                                Names classesA, Names classesB, uint32_t aclCount1,
                                const DCACL* acls1, uint32_t aclCount2, const DCACL* acls2,
                                Names classesC) {
  const ClassChange change{
      name, {attributesA, attributesB}, {ACLs{acls1, aclCount1}, ACLs{acls2, aclCount2}}};
  return sendChange(context, classesC != nullptr ? 2 : 1, change, [&](MessageWriter& writer) {
    writer.align().u32(flags).data(byteView(identifier, identifierLength));
    writeLists(writer, std::array{attributesC, classesA, classesB});
    if (classesC != nullptr) writeSchemaNames(writer.align(), classesC);
  });
}

int32_t DCWPutACLTemplate(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                          const uint8_t* start, const DCACL* acl) {
  const auto written = static_cast<size_t>(*cursor - start);
  MessageWriter writer{context, {*cursor - written, written + roomBetween(*cursor, limit)}};
  writer.reserve(written);
  writeACL(writer, *acl);
  if (writer.ok()) *cursor = writer.position();
  return writer.error();
}
