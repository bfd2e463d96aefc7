#include "dclient/ops/changes/create.h"

#include <algorithm>

#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/context/table.h"
#include "dclient/ops/changes/chunked_request.h"

using namespace vtx;

namespace {

constexpr uint32_t kNewestVersion = 5;
constexpr uint32_t kRDNVersion = 2;  // the newest of those that have the RDN in their header
constexpr uint32_t kVersions[] = {kNewestVersion, ChunkedRequest::kESpecVersion, kRDNVersion, 0};

constexpr FlagMapping kCallerFlags[] = {{CREATE_OPTION, 0x8}};

constexpr uint32_t kFewValues = 9;

int32_t sendAll(ContextHandle context, ChunkedRequest& request,
                const ChunkedRequest::Header& header, ChangeList values) {
  values.setNamingSyntax(SYNTAX_STRING_2);
  if (header.version >= ChunkedRequest::kESpecVersion) {
    if (DCContextEntryID(context) == VTX_NO_ID) {
      if (header.rdn != nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
      values.setNamingSyntax(SYNTAX_DN);
    }
    if (header.rdn != nullptr) values.leadWithName(SYNTAX_STRING_2, header.rdn);
  }
  while (!request.done()) VTX_TRY(request.sendNext(header, values));
  return 0;
}

}  // namespace

int32_t _DCAdjustCreateVersion(int32_t result, uint32_t withoutRDN, uint32_t* version) {
  if (result != ERR_INVALID_API_VERSION || version == nullptr) return result;
  const uint32_t* older = std::ranges::find_if(kVersions, [&](uint32_t v) { return v < *version; });
  if (older == std::end(kVersions) || (withoutRDN != 0 && *older <= kRDNVersion)) return result;
  *version = *older;
  return 0;
}

int32_t DCCreateEntryEx(ContextHandle context, const void* rdn, uint32_t count,
                        const DCVALUE* values, uint32_t flags) {
  VTX_TRY(DCValidateContext(context));
  const bool withoutRDN = rdn == nullptr;
  const bool byESpec = hasAny(DCContextFlags(context), CTX_ESPEC_NAMES);
  if (withoutRDN && !byESpec) return DSMakeError(ERR_INVALID_PARAMETER);
  const ScopedFlags wireForm{context, bitsIf(withoutRDN, CTX_ESPEC_ON_WIRE)};

  const bool large = withoutRDN || count > kFewValues;
  ChunkedRequest request{context, Verb::AddEntry,
                         large ? ChunkedRequest::kMaxSize : ChunkedRequest::kSmallSize,
                         ERR_INVALID_REQUEST};
  ChunkedRequest::Header header{.version = byESpec ? kNewestVersion : kRDNVersion,
                                .flags = createFlags(context) | mapFlags(flags, kCallerFlags),
                                .rdn = rdn};
  while (true) {
    const int32_t result = sendAll(context, request, header, ChangeList::ofValues(count, values));
    if (request.begun()) return result;
    VTX_TRY(_DCAdjustCreateVersion(result, withoutRDN ? 1 : 0, &header.version));
  }
}

int32_t DCCreateEntry(ContextHandle context, const void* rdn, uint32_t count,
                      const DCVALUE* values) {
  return DCCreateEntryEx(context, rdn, count, values, 0);
}
