/* Steering the connected server, as its console would. What a process, a flag or a value means is
 * the server's business; the library passes them through. A reply that lacks what it should hold is
 * ERR_INVALID_RESPONSE. */
#pragma once

#include "vtx/types.h"

/* Makes the server reload; `name`, which may be NULL, is a DN in the context's form. */
VTX_API int32_t DDCExplicitReload(ContextHandle context, const void* name);

/* The one process that works on the context's current entry, unless the flag is given. */
enum { PROCESS_WITH_ENTRY = 4 };
#define SCHEDULE_WITHOUT_ENTRY 0x1u

/* Schedules one of the server's background processes. */
VTX_API int32_t DDCScheduleProcess(ContextHandle context, uint32_t process, uint32_t argument,
                                   uint32_t flags);

/* Sends nothing and returns 0. */
VTX_API int32_t DDCSkulkControl(ContextHandle context, uint32_t flags);

#define SERVER_STATE_VALUE 0x1u /* `value` is sent */
#define SERVER_STATE_NAMES 0x2u /* the other three are */

typedef struct DCServerState {
  uint32_t flags;
  uint32_t value;
  uint32_t nameCount;
  uint32_t word;
  const void* const* names; /* strings in the context's form */
} DCServerState;
VTX_PIN_SIZE(DCServerState, 20);

VTX_API int32_t DDCServerStateControl(ContextHandle context, const DCServerState* state);

/* Sets the server's list of versions to the `*count` values, or with `get` reads it. Then `*count`
 * holds the room in `values` and receives the number of versions, with ERR_INSUFFICIENT_BUFFER if
 * they do not fit. */
VTX_API int32_t DDCVersionControl(ContextHandle context, uint32_t get, uint32_t* count,
                                  uint32_t* values);

#define SCHEMA_SYNC_VALUE 0x1u /* `value` is sent */

/* `reserved` is ignored, here and below. */
VTX_API int32_t DDCSchemaSyncControl(ContextHandle context, uint32_t reserved, uint32_t flags,
                                     uint32_t value);

/* In a selector: read the selected values instead of setting them. A selector with a bit that is
 * not allowed is ERR_INVALID_REQUEST. */
#define PARAMETERS_READ 0x1u

/* The bits 0x2 to 0x80 select the values in order. Those up to 0x400 are allowed too. */
typedef struct DCTransportParameters {
  uint32_t selector;
  uint32_t values[7];
} DCTransportParameters;
VTX_PIN_SIZE(DCTransportParameters, 32);

VTX_API int32_t DDCTransportControl(ContextHandle context, uint32_t word,
                                    DCTransportParameters* parameters);

/* The values are selected by these bits, in this order: 0x2 to 0x100, 0x400, 0x200, 0x800 to
 * 0x10000, 0x1000000, 0x20000, 0x800000, 0x40000 to 0x400000. */
typedef struct DCProcessParameters {
  uint32_t selector;
  uint32_t values[24];
} DCProcessParameters;
VTX_PIN_SIZE(DCProcessParameters, 100);

VTX_API int32_t DDCProcessControl(ContextHandle context, uint32_t reserved,
                                  DCProcessParameters* parameters);

/* `name` is a DN in the context's form. */
VTX_API int32_t DDCChangeCacheControl(ContextHandle context, const void* name);

#define WRITE_PARM_NO_VALUE 0x1u /* `syntax`, `value` and `word` are not sent */

/* Writes a parameter of the server and returns what the server says of it. The syntax is
 * SYNTAX_BOOLEAN, SYNTAX_NUMBER_1 or SYNTAX_NUMBER_4; else ERR_REQUEST_NOT_SUPPORTED. */
VTX_API int32_t DDCWriteParmControl(ContextHandle context, uint32_t parameter, uint32_t syntax,
                                    uint32_t value, uint32_t word, uint32_t flags);
