// The one converter between the strings and names of a context's caller and those on the wire.
#pragma once

#include <array>

#include "dclient/core/context/context.h"
#include "dsutil/names/name_builder.h"
#include "dsutil/text/code_page.h"
#include "dsutil/wire/writer.h"

namespace vtx {

// Room for any one name, in either form.
template <size_t kSize>
struct alignas(TIMESTAMP) NameBytes : std::array<uint8_t, kSize> {
  const char16_t* units() const { return reinterpret_cast<const char16_t*>(this->data()); }
  char16_t* units() { return reinterpret_cast<char16_t*>(this->data()); }
};
using AnyDN = NameBytes<VTX_TUNED_NAME_SIZE>;
using AnyRDN = NameBytes<VTX_LOCAL_RDN_SIZE>;
using AnySchemaName = NameBytes<VTX_LOCAL_SCHEMA_NAME_SIZE>;

// A passing view of a context; do not keep it across a caller's callback.
//
// Output is terminated and never cut: what does not fit is an error. `*size`, where it is asked
// for, gets the bytes written. A writer gets its error left in it. A reader gets only its own;
// every error is returned.
class CallerForm {
 public:
  explicit CallerForm(const DContext& context)
      : CallerForm(context, context.locale, *context.names) {}
  CallerForm(const DContext& context, const DCLocale& locale, const NameFrame& frame)
      : context_(context), locale_(locale), frame_(frame) {}

  bool unicode() const { return context_.has(CTX_UNICODE); }
  uint32_t maxDNTextSize() const { return unicode() ? VTX_DN_SIZE : VTX_LOCAL_DN_SIZE; }

  // The bytes of a caller's string or DN; 0 for null.
  uint32_t sizeOf(const void* string) const;
  uint32_t sizeOfDN(const void* name) const;

  [[nodiscard]] int32_t toUnicode(const void* string, std::span<char16_t> out) const;
  [[nodiscard]] int32_t fromUnicode(std::u16string_view text, ByteSpan out,
                                    uint32_t* size = nullptr) const;

  // A caller's name as a full one in the given delimiters.
  [[nodiscard]] int32_t expandDN(const void* name, NameSpan out, const char16_t* delimiters) const;
  // The same in SlashDelims, into VTX_TUNED_NAME_SIZE bytes; a tuned name is copied as it is.
  [[nodiscard]] int32_t standardizeDN(const void* name, char16_t* out) const;
  [[nodiscard]] int32_t localizeDN(const char16_t* full, ByteSpan out,
                                   uint32_t* size = nullptr) const;

  // Null is written as a count of 0. A schema name is that of an attribute or a class.
  void writeString(Writer& writer, const void* string) const;
  void writeSchemaName(Writer& writer, const void* name) const;
  void writeRDN(Writer& writer, const void* rdn) const;
  void writeDN(Writer& writer, const void* name) const;

  [[nodiscard]] int32_t readString(Reader& reader, ByteSpan out, uint32_t* size = nullptr) const;
  [[nodiscard]] int32_t readSchemaName(Reader& reader, ByteSpan out,
                                       uint32_t* size = nullptr) const;
  [[nodiscard]] int32_t readRDN(Reader& reader, ByteSpan out, uint32_t* size = nullptr) const;

  // How a string from the wire becomes 8-bit text, and how a name does.
  Conversion stringConversion() const;
  Conversion nameConversion() const;

 private:
  // The caller's own text if that is UTF-16, else a conversion in `scratch`.
  int32_t viewAsUnicode(const void* string, std::span<char16_t> scratch,
                        const char16_t*& text) const;
  int32_t deliver(WireString text, const Conversion& conversion, ByteSpan out,
                  uint32_t* size) const;
  void writeTranslated(Writer& writer, const void* rdn, size_t maxLength, int32_t tooLong) const;
  int32_t readTranslated(Reader& reader, size_t maxLength, ByteSpan out, uint32_t* size) const;

  const DContext& context_;
  const DCLocale& locale_;
  const NameFrame& frame_;
};

// Runs `action` on the form of a context and returns its result; else ERR_INVALID_CONTEXT.
template <class Action>
int32_t withForm(ContextHandle handle, Action action) {
  return withContext(handle, [&](const DContext& context) { return action(CallerForm{context}); });
}

// These take a handle, since completing a name that lacks its tree may need a ping. The second
// gives the name of the server's tree as a DN.
[[nodiscard]] int32_t readDN(ContextHandle handle, Reader& reader, ByteSpan out,
                             uint32_t* size = nullptr);
[[nodiscard]] int32_t treeDN(ContextHandle handle, ByteSpan out, uint32_t* size = nullptr);

}  // namespace vtx
