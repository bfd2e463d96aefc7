/* The schema: the definitions of attributes and classes. A `void*` name is in the context's form.
 */
#pragma once

#include "vtx/values.h"

/* Reads one attribute's definition from the connected server: its SYNTAX_, its flags and the bounds
 * of its values. Each output may be NULL. ERR_INVALID_RESPONSE for a malformed reply. */
VTX_API int32_t DDCReadAttrDef(ContextHandle context, const void* name, uint32_t* syntax,
                               uint32_t* flags, uint32_t* upperBound, uint32_t* lowerBound);
