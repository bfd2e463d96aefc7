#include "dclient/core/messages/result_area.h"

#include <algorithm>
#include <functional>

#include "dclient/core/names/caller_form.h"

namespace vtx {

// The size of converted text is known only afterwards, so it is made at the front of the free
// bytes and then moved up.
template <class Decode>
void* ResultArea::text(size_t maxSize, Decode decode) {
  if (!ok()) return nullptr;
  uint32_t size = 0;
  size_t alignment = 1;
  check(withForm(context_, [&](const CallerForm& form) {
    if (form.unicode()) alignment = alignof(char16_t);
    return decode(form, ByteSpan{front_, std::min(room(), maxSize)}, &size);
  }));
  uint8_t* place = take(size, alignment);
  return place != nullptr ? std::memmove(place, front_, size) : nullptr;
}

template <class Decode>
void* ResultArea::item(Reader& reply, size_t maxSize, Decode decode) {
  Reader counted = reply;
  check(reply.skip(reply.u32()).error());
  void* stored = text(maxSize, [&](const CallerForm& form, ByteSpan out, uint32_t* size) {
    return decode(form, counted, out, size);
  });
  reply.check(counted.error());
  return stored;
}

void* ResultArea::string(Reader& reply) {
  return item(reply, SIZE_MAX, std::mem_fn(&CallerForm::readString));
}

void* ResultArea::schemaName(Reader& reply) {
  return item(reply, VTX_LOCAL_SCHEMA_NAME_SIZE, std::mem_fn(&CallerForm::readSchemaName));
}

void* ResultArea::rdn(Reader& reply) {
  return item(reply, VTX_LOCAL_RDN_SIZE, std::mem_fn(&CallerForm::readRDN));
}

void* ResultArea::dn(Reader& reply) {
  return item(reply, VTX_TUNED_NAME_SIZE,
              [&](const CallerForm& /*form*/, Reader& counted, ByteSpan out, uint32_t* size) {
                return readDN(context_, counted, out, size);
              });
}

void* ResultArea::tree() {
  return text(VTX_TUNED_NAME_SIZE, [&](const CallerForm& /*form*/, ByteSpan out, uint32_t* size) {
    return treeDN(context_, out, size);
  });
}

}  // namespace vtx
