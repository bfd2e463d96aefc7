// A DN as a string on the wire: the slash notation as it stands, the dot notation without its
// leading dot, a special name as its bare text. `treeName` is the tree that both sides take for
// granted, or null when names carry their own.
#pragma once

#include "dsutil/names/name_builder.h"
#include "dsutil/wire/writer.h"

// Also takes a tuned name, and null for no name; `delimiters` may be null. Fails with
// ERR_ILLEGAL_DS_NAME, or ERR_DIFFERENT_TREE for a name outside `treeName`.
VTX_API int32_t WPutDNString(uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                             const char16_t* dn, const char16_t* delimiters);

// Gives a name in the dot notation its leading dot and its tree name back, in at most VTX_DN_SIZE
// bytes (else ERR_ILLEGAL_DS_NAME). A null `out` skips the name.
VTX_API int32_t WGetDNString(const uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                             char16_t* out);

namespace vtx {

// These leave their error in the cursor. readDNString keeps to VTX_DN_SIZE in a larger span too.
void writeDNString(Writer& writer, const char16_t* treeName, const char16_t* dn,
                   const char16_t* delimiters = nullptr);
void readDNString(Reader& reader, const char16_t* treeName, NameSpan out);

}  // namespace vtx
