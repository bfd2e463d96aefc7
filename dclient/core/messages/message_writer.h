#pragma once

#include "dsutil/wire/writer.h"
#include "vtx/names.h"
#include "vtx/types.h"

namespace vtx {

// A Writer that also takes what a context's caller gives: strings and names in the context's form.
// Null is written as "no name".
class MessageWriter : public BasicWriter<MessageWriter> {
 public:
  MessageWriter(ContextHandle context, ByteSpan buffer) : BasicWriter(buffer), context_(context) {}

  ContextHandle context() const { return context_; }

  // The context's current entry.
  MessageWriter& entryID();

  MessageWriter& callerString(const void* string);
  // The name of an attribute or of a class.
  MessageWriter& schemaName(const void* name);
  MessageWriter& rdn(const void* name);
  MessageWriter& dn(const void* name);
  MessageWriter& espec(const ESpec& spec);

 private:
  template <class Field>
  MessageWriter& callerField(Field write, const void* value);

  ContextHandle context_;
};

// The body of an exported writer: runs `encode` on a MessageWriter over the caller's cursor, from
// which padding is measured, and moves that cursor only on success.
template <class Encode>
int32_t writeAt(ContextHandle context, uint8_t** cursor, const uint8_t* limit, Encode encode) {
  MessageWriter writer{context, {*cursor, roomBetween(*cursor, limit)}};
  encode(writer);
  if (writer.ok()) *cursor = writer.position();
  return writer.error();
}

// The two bits of a request's flag word that say how names are to come back. Their values differ
// from verb to verb, but typeless names are always asked for with the lowest bit.
struct NameFormBits {
  uint32_t tuned;
  uint32_t text;
};
uint32_t nameFormFlags(ContextHandle context, NameFormBits bits);

// The bits of the entry-information, server-name, search, iterator and driver requests.
constexpr NameFormBits kCommonNameForm{.tuned = 0x8, .text = 0x2};

}  // namespace vtx
