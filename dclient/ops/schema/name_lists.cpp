#include "dclient/ops/schema/name_lists.h"

#include <algorithm>

#include "dclient/core/context/naming.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/names/caller_strings.h"

namespace vtx {
namespace {

constexpr uint32_t kCountSize = sizeof(uint32_t);

uint32_t countedSize(uint32_t textSize) {
  return kCountSize + static_cast<uint32_t>(alignUp(textSize, sizeof(uint32_t)));
}

// Without the base, a name may grow to any length.
uint32_t baseSize(ContextHandle context) {
  AnyDN base;
  const bool known = DCGetContextBaseDN(context, base.data(), nullptr) == 0;
  return known ? DCCunisize(context, base.data()) : uint32_t{VTX_DN_SIZE};
}

// The size of a DN once it has been completed with a base of `base` bytes.
uint32_t fullSize(ContextHandle context, const void* dn, uint32_t base) {
  return countedSize(std::min<uint32_t>(base + DCCunisize(context, dn), VTX_DN_SIZE));
}

}  // namespace

std::span<const void* const> namesOf(const void* const* list) {
  size_t count = 0;
  while (list != nullptr && list[count] != nullptr) ++count;
  return {list, count};
}

MessageWriter& writeSchemaNames(MessageWriter& writer, const void* const* names) {
  const auto list = namesOf(names);
  writer.u32(size32(list));
  for (const void* name : list) writer.align().schemaName(name);
  return writer;
}

MessageWriter& writeDNs(MessageWriter& writer, const void* const* dns) {
  const auto list = namesOf(dns);
  writer.u32(size32(list));
  for (const void* dn : list) writer.align().dn(dn);
  return writer;
}

}  // namespace vtx

using namespace vtx;

int32_t DCWPutAttributeList(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                            const void* const* names) {
  return writeAt(context, cursor, limit,
                 [&](MessageWriter& writer) { writeSchemaNames(writer, names); });
}

int32_t DCWPutClassList(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                        const void* const* names) {
  return DCWPutAttributeList(context, cursor, limit, names);
}

int32_t DCWPutDCStringNameList(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                               const void* const* names) {
  return writeAt(context, cursor, limit, [&](MessageWriter& writer) { writeDNs(writer, names); });
}

uint32_t WSizeOfDCString(ContextHandle context, const void* string) {
  return countedSize(DCCunisize(context, string));
}

uint32_t WSizeOfDCStringName(ContextHandle context, const void* dn) {
  return fullSize(context, dn, baseSize(context));
}

uint32_t WSizeOfAttributeList(ContextHandle context, const void* const* names) {
  uint32_t size = kCountSize;
  for (const void* name : namesOf(names)) size += WSizeOfDCString(context, name);
  return size;
}

uint32_t WSizeOfClassList(ContextHandle context, const void* const* names) {
  return WSizeOfAttributeList(context, names);
}

uint32_t WSizeOfDCStringNameList(ContextHandle context, const void* const* dns) {
  constexpr uint32_t kSparePerName = 4;
  const uint32_t base = baseSize(context);
  uint32_t size = kCountSize;
  for (const void* dn : namesOf(dns)) size += fullSize(context, dn, base) + kSparePerName;
  return size;
}
