#include "dclient/core/messages/message_writer.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/names/caller_form.h"
#include "dsutil/names/espec.h"

namespace vtx {
namespace {

constexpr uint32_t kTypelessNames = 0x1;

}  // namespace

template <class Field>
MessageWriter& MessageWriter::callerField(Field write, const void* value) {
  return record([&](Writer& writer) {
    writer.check(withForm(context_, [&](const CallerForm& form) { (form.*write)(writer, value); }));
  });
}

MessageWriter& MessageWriter::entryID() { return u32(DCContextEntryID(context_)); }

MessageWriter& MessageWriter::callerString(const void* string) {
  return callerField(&CallerForm::writeString, string);
}

MessageWriter& MessageWriter::schemaName(const void* name) {
  return callerField(&CallerForm::writeSchemaName, name);
}

MessageWriter& MessageWriter::rdn(const void* name) {
  return callerField(&CallerForm::writeRDN, name);
}

MessageWriter& MessageWriter::dn(const void* name) {
  return callerField(&CallerForm::writeDN, name);
}

MessageWriter& MessageWriter::espec(const ESpec& spec) {
  return record([&](Writer& writer) { writeESpec(writer, spec); });
}

uint32_t nameFormFlags(ContextHandle context, NameFormBits bits) {
  const uint32_t flags = DCContextFlags(context);
  return bitsIf(!hasAny(flags, CTX_TYPED_NAMES), kTypelessNames) |
         (hasAll(flags, CTX_TUNED_NAMES | CTX_UNICODE) ? bits.tuned : bits.text);
}

}  // namespace vtx
