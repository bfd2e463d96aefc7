/* Reading the attributes of the current entry, and the entries that refer to it. vtx/list.h tells
 * how ToCB and ToBuffer operations deliver their results. */
#pragma once

#include "vtx/entry_info.h"
#include "vtx/values.h"

/* An information type says what each DCVALUE of a result holds. Its high 16 bits are the server's.
 */
enum {
  INFO_NAMES = 0,          /* the attribute's name alone, once per attribute */
  INFO_VALUES = 1,         /* also the syntax and a value, once per value */
  INFO_VALUES_FOR_DN = 2,  /* the same; the request carries DCReadFilter.dn */
  INFO_STAMPED_VALUES = 3, /* also the value's flags and time stamp */
  INFO_VALUE_STAMPS = 4,   /* the same without the value; `length` is as the server sends it */
};

/* What to read. A NULL filter reads all attributes. */
typedef struct DCReadFilter {
  uint32_t extendedReplicas;     /* non-zero: ask for DCReplicaPointer.extra */
  const void* const* attributes; /* their names and a NULL; NULL for all */
  const void* dn;                /* for INFO_VALUES_FOR_DN; may be NULL */
  TIMESTAMP timeStamp;
} DCReadFilter;
VTX_PIN_SIZE(DCReadFilter, 20);

typedef int32_t (*DCValueCallback)(ContextHandle context, const DCVALUE* value, void* user);

/* `size` is the room for one value, and about that for one page of the server's. It is not 0
 * (ERR_INVALID_PARAMETER), and a value that needs more is ERR_INSUFFICIENT_BUFFER. */
VTX_API int32_t DDCReadToCB(ContextHandle context, const DCReadFilter* filter, uint32_t infoType,
                            uint32_t size, DCValueCallback callback, void* user);

/* Stores DCVALUE records. `replySize` is about the room for one page. Values without VALUE_SHOWN
 * are also stored for INFO_VALUE_STAMPS, and in a context with CTX_SEARCH_OPTION. */
VTX_API int32_t DDCReadToBuffer(ContextHandle context, const DCReadFilter* filter,
                                uint32_t infoType, uint32_t replySize, uint32_t bufferSize,
                                void* buffer, uint32_t* count);

/* What to tell of each entry that refers to the current one. A NULL filter asks for ENTRY_DN alone.
 * These values come without flags and time stamps, whatever the information type. */
typedef struct DCReferenceFilter {
  uint32_t extendedReplicas; /* as in DCReadFilter */
  uint32_t infoType;
  uint32_t mask;   /* ENTRY_ fields */
  uint32_t number; /* only the server gives it a meaning */
  uint32_t reserved;
  /* The names of the attributes to look in, and a NULL. With NULL the server looks in all, and
   * tells only the entries. */
  const void* const* attributes;
} DCReferenceFilter;
VTX_PIN_SIZE(DCReferenceFilter, 24);

/* Called once per value, once for an attribute that comes without values, and with a NULL `value`
 * for an entry that comes without attributes. */
typedef int32_t (*DCReferenceCallback)(ContextHandle context, const void* entry,
                                       const DCVALUE* value, void* user);

/* `size` is about the room for one page, and for one entry with one value; 0 for the most. */
VTX_API int32_t DDCReadReferenceToCB(ContextHandle context, const DCReferenceFilter* filter,
                                     uint32_t size, DCReferenceCallback callback, void* user);

typedef struct DCReferenceValue {
  const void* entry; /* the record of the entry that holds the value */
  DCVALUE value;     /* zeroed for an entry that comes without attributes */
} DCReferenceValue;
VTX_PIN_SIZE(DCReferenceValue, 36);

/* Without attribute names in the filter, stores and counts one record of ENTRY_ fields per entry.
 * With them, each such record is followed by the DCReferenceValue records that point to it, at
 * least one, and only these are counted. An entry whose values run on into the next call is stored
 * there again. */
VTX_API int32_t DDCReadReferenceToBuffer(ContextHandle context, const DCReferenceFilter* filter,
                                         uint32_t replySize, uint32_t bufferSize, void* buffer,
                                         uint32_t* count);
