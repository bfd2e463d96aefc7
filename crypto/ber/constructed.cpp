// Constructed values, field by field as a template describes them.
#include "crypto/ber/element.h"
#include "dsutil/output.h"

namespace vtx::ber {
namespace {

struct Template {
  explicit Template(const KASN1Field* first) {
    const KASN1Field* closing = first;
    while (closing->flag != KASN1_END) ++closing;
    fields = {first, closing};
    tag = closing->tag;
  }

  std::span<const KASN1Field> fields;
  uint8_t tag;
};

using FillSlot = void (*)(ByteView value, KASN1Slot& slot);

void pointSlotAt(ByteView value, KASN1Slot& slot) {
  slot = {const_cast<uint8_t*>(value.data()), size32(value)};
}

// Takes the next element from `input` if it is this field's.
int32_t decodeField(Reader& input, const KASN1Field& field, KASN1Slot& slot, FillSlot fill) {
  const bool required = field.flag == KASN1_REQUIRED;
  if (input.atEnd()) {
    fill({}, slot);
    return required ? KASN1_INVALID : 0;
  }

  Reader ahead = input;
  const auto element = readElement(ahead);
  if (!element) return KASN1_INVALID;

  if (field.tag != KASN1_ANY && field.tag != element->tag()) {
    if (required) return KASN1_MISMATCH;
    fill({}, slot);
    return 0;
  }
  fill(field.tag == KASN1_ANY ? element->whole : element->value(), slot);
  input = ahead;
  return 0;
}

int32_t decode(const void* data, uint32_t size, KASN1Slot* slots, const Template& shape,
               FillSlot fill) {
  const auto outer = readElement(data, size);
  if (!outer) return KASN1_INVALID;

  Reader input{outer->value()};
  if (input.atEnd()) {
    for (const KASN1Field& field : shape.fields) fill({}, slots[field.slot]);
  } else if (outer->tag() != shape.tag) {
    return KASN1_INVALID;
  }
  for (const KASN1Field& field : shape.fields) {
    VTX_TRY(decodeField(input, field, slots[field.slot], fill));
  }
  return 0;
}

// Calls `visit` with the tag and the value of each field that goes into the encoding.
template <class Visit>
void forEachPresent(const Template& shape, const KASN1Slot* slots, Visit visit) {
  for (const KASN1Field& field : shape.fields) {
    const KASN1Slot& slot = slots[field.slot];
    if (field.flag == KASN1_REQUIRED || slot.length != 0) {
      visit(field.tag, byteView(slot.data, slot.length));
    }
  }
}

}  // namespace
}  // namespace vtx::ber

using namespace vtx;
using namespace vtx::ber;

int32_t KASN1_decodeLen(const void* data, uint32_t size, KASN1Slot* slots,
                        const KASN1Field* fields) {
  return decode(data, size, slots, Template{fields}, copyToSlot);
}

int32_t KASN1_decode(const void* data, KASN1Slot* slots, const KASN1Field* fields) {
  return KASN1_decodeLen(data, kUnbounded, slots, fields);
}

int32_t KASN1_decodePtrLen(const void* data, uint32_t size, KASN1Slot* slots,
                           const KASN1Field* fields) {
  return decode(data, size, slots, Template{fields}, pointSlotAt);
}

int32_t KASN1_decodePtr(const void* data, KASN1Slot* slots, const KASN1Field* fields) {
  return KASN1_decodePtrLen(data, kUnbounded, slots, fields);
}

int32_t KASN1_encode(const KASN1Slot* slots, void* buffer, uint32_t* size,
                     const KASN1Field* fields) {
  const Template shape{fields};
  uint64_t length = 0;
  forEachPresent(shape, slots, [&](uint8_t tag, ByteView value) {
    length += tag == KASN1_ANY ? value.size() : encodedSize(tag, value.size());
  });
  return encodeInto(buffer, size, shape.tag, length, [&](Writer& output) {
    forEachPresent(shape, slots, [&](uint8_t tag, ByteView value) {
      if (tag != KASN1_ANY) writeHeader(output, tag, value.size());
      output.bytes(value);
    });
  });
}

KASN1Slot* KASN1_getNextField(KASN1Slot* slots, int32_t* flag, uint8_t* tag, uint32_t* cursor,
                              const KASN1Field* fields) {
  if (slots == nullptr && flag == nullptr && tag == nullptr) {
    *cursor = 0;
    return nullptr;
  }
  const KASN1Field& field = fields[*cursor];
  setIfWanted(flag, field.flag);
  setIfWanted(tag, field.tag);
  if (field.flag == KASN1_END) return nullptr;
  ++*cursor;
  return slots != nullptr ? &slots[field.slot] : nullptr;
}
