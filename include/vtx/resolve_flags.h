/* How a name is to be resolved. */
#pragma once

#include "vtx/api.h"

/* Which replica will do. The first of these five that is present decides. */
#define RESOLVE_READABLE 0x2u
#define RESOLVE_WRITABLE 0x4u
#define RESOLVE_MASTER 0x8u
#define RESOLVE_WRITABLE_OR_SPARSE 0x10000u
#define RESOLVE_READABLE_OR_SPARSE 0x20000u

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
