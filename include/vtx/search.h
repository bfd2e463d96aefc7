/* Searching from the current entry down. These are ToCB operations as vtx/list.h describes them,
 * but what is malformed in a reply outside an entry's attributes is ERR_REMOTE_FAILURE. */
#pragma once

#include "vtx/list.h"
#include "vtx/read.h"
#include "vtx/search_expression.h"

/* The scopes that the library knows; any other goes to each server as it is. */
enum {
  SEARCH_SCOPE_ENTRY = 0,
  SEARCH_SCOPE_CHILDREN = 1, /* a child in another partition is searched as SEARCH_SCOPE_ENTRY */
};

/* DCSearchFilter.options. */
#define SEARCH_FOLLOW_ALIASES 0x2u  /* also in the names of further partitions */
#define SEARCH_SPARSE_REPLICAS 0x4u /* a sparse replica may answer, unless the next is set too */
#define SEARCH_FULL_REPLICAS 0x8u   /* DDCSearchToCB sets one of these two, and leaves it set */
#define SEARCH_SERVER_OPTION_1 0x1u /* only the server gives these three a meaning */
#define SEARCH_SERVER_OPTION_2 0x10u
#define SEARCH_SERVER_OPTION_3 0x20u

/* Which attributes to tell of each entry. */
typedef struct DCAttributeSelection {
  /* Non-zero: ask for DCReplicaPointer.extra. Only iterators and searches of version 5 can. */
  uint32_t extendedReplicas;
  const void* const* attributes; /* their names and a NULL; NULL for all */
  uint32_t reserved;
  TIMESTAMP timeStamp;
} DCAttributeSelection;
VTX_PIN_SIZE(DCAttributeSelection, 20);

/* A NULL filter asks for the DN and all values of the current entry. */
typedef struct DCSearchFilter {
  uint32_t scope;
  uint32_t options;      /* SEARCH_ */
  uint32_t resolveFlags; /* RESOLVE_, for further partitions; RESOLVE_READABLE by default */
  uint32_t number;       /* only the server gives it a meaning; a NULL filter sets all bits */
  uint32_t mask;         /* ENTRY_ fields */
  uint32_t infoType;     /* INFO_ */
  const DCAttributeSelection* selection; /* NULL for all attributes */
  const DCSearchExp* expression;         /* NULL is ERR_INVALID_PARAMETER */
} DCSearchFilter;
VTX_PIN_SIZE(DCSearchFilter, 32);

/* Called after each partition that was searched to its end, with its root (NULL for the first), the
 * root of the one to come (NULL for none) and the number of entries found in it. */
typedef int32_t (*DCPartitionCallback)(ContextHandle context, const void* searched,
                                       const void* next, uint32_t reserved, uint32_t entryCount,
                                       void* user);

/* The most referrals that one search takes from its servers. */
enum { VTX_MAX_SEARCH_REFERRALS = 10000 };

/* Searches the partition of the current entry and then, once each, those that the servers refer to.
 * Each entry found goes to `onEntry`, and then its values to `onValue`. Any callback may be NULL.
 * `size` is as for DDCReadToCB, and also the room for one entry's record. The context ends up at
 * the root of the last partition, authenticated there if it has an identity.
 *
 * ERR_INSUFFICIENT_BUFFER, whether from a callback or for a result larger than `size`, ends only
 * its partition: the others are searched before it is returned. Any other error ends the search,
 * also one of DDCResolveName. Too many referrals are ERR_REMOTE_FAILURE.
 *
 * To search in instalments, set CTX_CONTINUED_SEARCH and leave any block under VTX_SEARCH_VERB with
 * DDCSetContextIterationInfo. A callback that returns ERR_INSUFFICIENT_BUFFER is then still given
 * the rest of the server's page, and the context keeps the block with the iteration from which the
 * next call goes on. That is sound only within one partition, as referrals are not kept. Any other
 * result frees the block. */
enum { VTX_SEARCH_VERB = 6 };
VTX_API int32_t DDCSearchToCB(ContextHandle context, DCSearchFilter* filter, uint32_t size,
                              DCEntryCallback onEntry, DCValueCallback onValue,
                              DCPartitionCallback onPartition, void* user);

/* The root of a further partition, with a number that only the server gives a meaning. */
typedef int32_t (*DCReferralCallback)(ContextHandle context, uint32_t number, const void* dn,
                                      void* user);

/* Searches one partition, in requests of the given version, and adds the entries found to
 * `*entryCount` (which may be NULL). Version 3 first sends the mask, 4 the selection's time stamp,
 * and 5 its extendedReplicas. A block under VTX_SEARCH_VERB makes it a search in instalments, and
 * stays in the context whatever the result. */
VTX_API int32_t DDCSearchFromPartition(ContextHandle context, uint32_t version,
                                       const DCSearchFilter* filter, uint32_t size,
                                       DCEntryCallback onEntry, DCValueCallback onValue, void* user,
                                       DCReferralCallback onReferral, void* referralUser,
                                       uint32_t* entryCount);
