/* Handles and small records that the whole interface shares. */
#pragma once

#include "vtx/api.h"

/* A context: the identity, server, naming rules and current entry that an operation works with.
 * A context serves one thread at a time. */
typedef int32_t ContextHandle;

/* One module's hold on a pooled connection. */
typedef int32_t ConnHandle;

/* One module's hold on an identity: the party for whom connections are authenticated. */
typedef int32_t IdentityHandle;

/* No context, connection or identity. */
enum { VTX_NO_HANDLE = -1 };

/* No entry, and the end of a list of IDs. */
#define VTX_NO_ID 0xFFFFFFFFu

/* When something happened, unique within a partition. Ordered by its fields, first to last. */
typedef struct TIMESTAMP {
  uint32_t seconds; /* since 1970, UTC */
  uint16_t replicaNumber;
  uint16_t event;
} TIMESTAMP;
VTX_PIN_SIZE(TIMESTAMP, 8);

VTX_API const TIMESTAMP ZeroTimeStamp;

/* -1, 0 or 1 as `first` is earlier than, the same as or later than `second`. */
VTX_API int32_t CompareTimeStamps(const TIMESTAMP* first, const TIMESTAMP* second);

typedef struct GUID {
  uint8_t bytes[16];
} GUID;

/* One piece of a request or a reply. The library never writes to the pieces of a request. */
typedef struct NCFRAGMENT {
  void* data;
  uint32_t length;
} NCFRAGMENT;
VTX_PIN_SIZE(NCFRAGMENT, 8);
