// Entry specifiers on the wire. The current form is a u32 byte count, the u32 type and the fields
// of that type; the old form, for servers that lack it, is a DN string or a tuned name.
//
// A writer fails with ERR_INVALID_PARAMETER for a specifier that breaks the rules of vtx/names.h.
// A reader keeps what the specifier points to at the end of the caller's buffer, which is aligned
// to 4. After ERR_INSUFFICIENT_BUFFER, a buffer of `needed` bytes will do.
#pragma once

#include "dsutil/names/name_builder.h"
#include "dsutil/wire/writer.h"

VTX_API int32_t WPutESpec(uint8_t** cursor, const uint8_t* limit, const ESpec* spec);
VTX_API int32_t WGetESpec(const uint8_t** cursor, const uint8_t* limit, ESpec* spec,
                          uint32_t bufferSize, void* buffer, uint32_t* needed);

// The old form has only names: anything else is ERR_NAME_TYPE_NOT_SUPPORTED. `treeName` is as in
// dn_string.h.
VTX_API int32_t WPutESpecToOldDN(uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                                 const ESpec* spec);
VTX_API int32_t WGetESpecFromOldDN(const uint8_t** cursor, const uint8_t* limit,
                                   const char16_t* treeName, ESpec* spec, uint32_t bufferSize,
                                   void* buffer, uint32_t* needed);

// The tuned name of an ESPEC_TUNED specifier. The root of `treeName` is the plain text "[Root]".
VTX_API int32_t WPutESpecToOldTune(const ESpec* spec, const char16_t* treeName, uint32_t bufferSize,
                                   void* buffer);

// The plain or tuned name within any referrals and stamps, or ERR_NAME_TYPE_NOT_SUPPORTED. A plain
// name has null time stamps. Outputs that are not wanted may be null.
VTX_API int32_t SetResolvableEspecData(const ESpec* spec, const char16_t** name,
                                       const char16_t** delimiters, const TIMESTAMP** timeStamps);

// Candidates for a name that may lie under a fallback `suffix`: the specifier's name in the dot
// notation, without leading dot and tree name. With `*state` 0 the suffix is appended and the state
// becomes 1; a state beyond the RDNs of the suffix gives the empty text.
VTX_API int32_t ConstructNameWithFB(const ESpec* spec, char16_t* out, const char16_t* suffix,
                                    uint32_t* state);

namespace vtx {

inline ESpec especOfName(const char16_t* name, const char16_t* delimiters = nullptr) {
  return {.type = ESPEC_NAME, .named = {delimiters, name}};
}
inline ESpec especOfEntryID(uint32_t entryID) {
  return {.type = ESPEC_ENTRY_ID, .entryID = entryID};
}

// These leave their error in the cursor, which may stand at any offset. The readers return the
// bytes needed.
void writeESpec(Writer& writer, const ESpec& spec);
void writeESpecAsOldDN(Writer& writer, const char16_t* treeName, const ESpec& spec);
uint32_t readESpec(Reader& reader, ESpec& spec, ByteSpan buffer);
uint32_t readESpecFromOldDN(Reader& reader, const char16_t* treeName, ESpec& spec, ByteSpan buffer);

[[nodiscard]] int32_t constructNameWithFallback(const ESpec& spec, NameSpan out,
                                                const char16_t* suffix, uint32_t& state);

}  // namespace vtx
