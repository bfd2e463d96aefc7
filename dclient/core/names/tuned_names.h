// Converting between the forms of a tuned name. A name that is malformed, too long or not of the
// type that a function takes is ERR_INVALID_PARAMETER, and after an error the output is worthless.
#pragma once

#include "dsutil/names/tuned_name.h"

// Puts the tree in front of a partial tuned name, into VTX_TUNED_NAME_SIZE bytes.
VTX_API int32_t PartialToFullTune(const void* partial, const char16_t* treeName, void* full);

// The reverse. The tree name comes in the typeless dot notation. Either output may be null.
VTX_API int32_t FullToPartialTune(const void* full, void* partial, char16_t* treeName);

// The text of a plain or full tuned name, in the slash notation and at most VTX_DN_SIZE bytes.
VTX_API int32_t TuneToStandardDN(const void* tuned, char16_t* dn);

// A full name as a specifier. Its parts go to `area`, which is aligned to 4 and must hold the time
// stamps and more than VTX_DN_SIZE bytes (else ERR_INSUFFICIENT_BUFFER).
VTX_API int32_t FullToESpec(const void* full, ESpec* specifier, uint32_t size, void* area);

// A full name made of `fetched` and the last `keep` RDNs of `current`, which also lends its tree
// to a partial name. When `current` is not full or `fetched` has no RDNs it is `current`. The
// output may be either of the two.
VTX_API int32_t MergeTunes(uint32_t keep, const void* current, const void* fetched, void* merged);

// Reads one RDN, into VTX_RDN_SIZE bytes, of the tuned name that starts at `base`. Either output
// may be null. One that is cut short or too long gives the error of a wire reader.
VTX_API int32_t WGetTunedRDN(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base,
                             TIMESTAMP* created, char16_t* rdn);

namespace vtx {

// PartialToFullTune between cursors that stand at the start of their names. Every error is left in
// `full`.
void writeFullTune(Writer& full, Reader partial, const char16_t* treeName);

}  // namespace vtx
