// The ways into a resolve. Each fills a walk pack, walks or sends one request, and makes sense of
// the last reply.
#pragma once

#include <span>

#include "dsutil/memory/buffer.h"
#include "vtx/resolve.h"

struct WALKPACK;

VTX_API decltype(DDCResolveName) DCResolveName;
VTX_API decltype(DDCNameToID) DCNameToID;
VTX_API decltype(DDCResolveNameToAddresses) DCGetAddressesOfEntry;

// DDCResolveWithConstraint, which with `useCache` consults the host's resolve cache.
VTX_API int32_t DCResolveWithConstraint(ContextHandle context,
                                        const DCResolverConstraint* constraint, const ESpec* entry,
                                        uint32_t useCache);

// Its walk, with a pack that was made from the other arguments.
VTX_API int32_t DCResolveWithConstraintAndWP(ContextHandle context,
                                             const DCResolverConstraint* constraint,
                                             const ESpec* entry, WALKPACK* pack);

// DDCNameToID for a specifier, and its one request.
VTX_API int32_t DCNameToIDWithConstraint(ContextHandle context,
                                         const DCResolverConstraint* constraint,
                                         const ESpec* entry);
VTX_API int32_t DCNameToIDWithPack(WALKPACK* pack);

// An older server tells where in the name the last RDN that exists starts, or VTX_NO_ID for none.
// The result is ERR_NO_SUCH_ENTRY and `*count` the RDNs below that one; otherwise `*count` is
// VTX_NO_ID, which for a tuned name is no error.
VTX_API int32_t ResolvedOffsetToLeftoverCount(const ESpec* entry, uint32_t offset, uint32_t* count);

// Resolve flags without those that contradict or outrank each other.
VTX_API uint32_t CleanNameFlags(uint32_t flags);

// A host's resolve cache, which it installs while no resolve runs. The first hook may prepare the
// pack (see PrimeThePump) and name the entry that it expects; its result is ignored. The second
// hears of that entry after a walk that succeeded and left both PROGRESS_ bits in the pack.
using UseRNCacheHook = int32_t (*)(ContextHandle context, const DCResolverConstraint* constraint,
                                   const ESpec* entry, WALKPACK* pack, uint32_t* cachedID);
using VerifyRNCacheHook = void (*)(ContextHandle context, uint32_t cachedID, uint32_t especType);

VTX_API UseRNCacheHook UseRNCache;
VTX_API VerifyRNCacheHook VerifyRNCache;
VTX_API void DCSetRNCache(UseRNCacheHook use, VerifyRNCacheHook verify);

namespace vtx {

// The addresses of all servers that hold a readable replica of `entry`. They lie in `room`, which
// grows until it holds them all.
[[nodiscard]] int32_t findReadableReplicas(ContextHandle context, const ESpec& entry, Buffer& room,
                                           std::span<NCADDRESS>& addresses);

}  // namespace vtx
