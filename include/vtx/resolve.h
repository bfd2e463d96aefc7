/* Resolving a name: finding a server that holds the entry, and the entry's ID there.
 *
 * A resolve walks the tree. It asks the context's server and follows the referrals that come back,
 * cheapest address first. When that leads nowhere it starts again from the servers of other open
 * connections, from those that the host's own server knows, and from service discovery. The context
 * stays connected to wherever the walk ended, even after a failure. Errors to expect:
 *
 *   ERR_NO_SUCH_ENTRY         if the server told, the context's entry ID is now the number of RDNs
 *                             at the leaf end of the name that do not exist
 *   ERR_NO_REFERRALS          no server was found to ask
 *   ERR_ALL_REFERRALS_FAILED  none of the servers could be reached, or could help
 *   ERR_WRONG_DS_VERSION      no server that holds the entry meets the constraint
 *   ERR_SYSTEM_FAILURE        aliases or referrals go round in a circle
 *   ERR_REMOTE_FAILURE        a reply is malformed */
#pragma once

#include "vtx/names.h"
#include "vtx/resolve_flags.h"

/* The types of a DCResolverConstraint. All have flags and versions. */
enum {
  CONSTRAINT_VERSIONS = 0,
  CONSTRAINT_PLAIN = 1,
  CONSTRAINT_TRANSPORTS = 2, /* also `transports` */
  CONSTRAINT_CLASSES = 3,    /* also `classes` */
};

/* Which servers will do. Zero whatever is not used. A version is a server's build number: one among
 * the accepted will always do, any other unless it is below the minimum or among the refused. */
typedef struct DCResolverConstraint {
  uint32_t type;
  uint32_t flags; /* RESOLVE_ */
  uint32_t minimumVersion;
  uint32_t acceptedCount;
  const uint32_t* acceptedVersions;
  uint32_t refusedCount;
  const uint32_t* refusedVersions;
  /* The transports over which servers may walk for the caller. */
  uint32_t transportCount;
  const TransportType* transports;
  /* What a sparse replica must hold, as names in the context's form: for each class its name, the
   * names of its attributes and a NULL. One more NULL ends the list. */
  const void* const* classes;
} DCResolverConstraint;
VTX_PIN_SIZE(DCResolverConstraint, 40);

/* The short form of a constraint. */
typedef struct DCVersionConstraint {
  uint32_t flags;
  uint32_t minimumVersion;
  uint32_t acceptedCount;
  const uint32_t* acceptedVersions;
  uint32_t refusedCount;
  const uint32_t* refusedVersions;
} DCVersionConstraint;
VTX_PIN_SIZE(DCVersionConstraint, 24);

/* Makes the named entry the context's current one. `name` is in the context's form, or tuned. */
VTX_API int32_t DDCResolveName(ContextHandle context, uint32_t flags, const void* name);

/* The same for a specifier whose names are full and in UTF-16: a plain or tuned name or an entry
 * ID, or one of these within an ESPEC_REFERRAL that says where to start. Any other is
 * ERR_NOT_IMPLEMENTED. The two names are one function. */
VTX_API int32_t DDCResolveWithConstraint(ContextHandle context,
                                         const DCResolverConstraint* constraint,
                                         const ESpec* entry);
VTX_API int32_t DDCResolveNameWithConstraint(ContextHandle context,
                                             const DCResolverConstraint* constraint,
                                             const ESpec* entry);

/* Like DDCResolveName, but asks the connected server alone. `flags` is not 0, and has none that
 * belong to a walk. With RESOLVE_NOT_LOCAL the entry ID comes with the result ERR_ENTRY_NOT_LOCAL.
 */
VTX_API int32_t DDCNameToID(ContextHandle context, uint32_t flags, const void* name);

/* In the `*info` of the next two. The other bits are the server's. */
#define ADDRESSES_INCOMPLETE 0x1u     /* some were left out: bring a larger buffer */
#define ADDRESSES_OF_ONE_SERVER 0x40u /* they are those of the server that answered */

/* Walks to the entry and lists the addresses of the servers that hold it, cheapest first. `buffer`
 * is aligned for NCADDRESS, and `*addresses` points into it. Outputs may be NULL. The entry does
 * not become the context's current one. */
VTX_API int32_t DDCResolveNameToAddresses(ContextHandle context,
                                          const DCResolverConstraint* constraint,
                                          const ESpec* entry, uint32_t bufferSize, void* buffer,
                                          uint32_t* count, NCADDRESS** addresses, uint32_t* info);
VTX_API int32_t DDCGetAddressesOfEntry(ContextHandle context, const DCVersionConstraint* constraint,
                                       const ESpec* entry, uint32_t bufferSize, void* buffer,
                                       uint32_t* count, NCADDRESS** addresses, uint32_t* info);

/* Sorts addresses by the cost in their tags, cheapest first. Returns 0. */
VTX_API int32_t DDCAdjustCostsAndSort(uint32_t count, NCADDRESS* addresses);
