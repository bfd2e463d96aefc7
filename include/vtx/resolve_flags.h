/* How a name is to be resolved. */
#pragma once

#include "vtx/api.h"

/* Which replica will do. The first of these five that is present decides. */
#define RESOLVE_READABLE 0x2u
#define RESOLVE_WRITABLE 0x4u
#define RESOLVE_MASTER 0x8u
#define RESOLVE_WRITABLE_OR_SPARSE 0x10000u
#define RESOLVE_READABLE_OR_SPARSE 0x20000u

/* Either of these asks the connected server alone for the entry's ID, without a walk. */
#define RESOLVE_ENTRY_ID 0x1u
#define RESOLVE_ENTRY_ID_2 0x10u /* only the server tells it from the first */
/* With those two: the entry must be one that the server knows of but does not hold. */
#define RESOLVE_NOT_LOCAL 0x40000u

/* Go on to the entry that an alias stands for. */
#define RESOLVE_FOLLOW_ALIASES 0x40u

/* What the answer holds. The library asks for the second unless told otherwise. */
#define RESOLVE_SERVER_REFERRAL 0x2000u   /* the addresses of the server that answers */
#define RESOLVE_REPLICA_REFERRALS 0x4000u /* those of every server with a suitable replica */

/* The server walks the tree in place of the client. It follows from the context's flags. */
#define RESOLVE_SERVER_WALKS 0x20u

/* Only the server gives these a meaning. */
#define RESOLVE_KEY_OPTION 0x80u      /* goes with the search for a server's public key */
#define RESOLVE_NO_WALK_OPTION 0x200u /* a walk refuses it */
#define RESOLVE_ID_OPTION_1 0x8000u   /* these two may also go with RESOLVE_ENTRY_ID */
#define RESOLVE_ID_OPTION_2 0x100000u

/* The kinds of copy that a server can hold of a partition. */
enum {
  REPLICA_MASTER = 0,
  REPLICA_WRITABLE = 1,
  REPLICA_READ_ONLY = 2,
  REPLICA_SUBORDINATE_REFERENCE = 3,
  REPLICA_SPARSE_WRITABLE = 4,
  REPLICA_SPARSE_READ_ONLY = 5,
};

/* 1 when a replica of this type may serve a request with these resolve flags, else 0. */
VTX_API int32_t ReplicaIsAcceptableType(uint32_t flags, uint32_t replicaType);
