// The DDC functions that are more than a second name for a DC function. The others are listed in
// ddc_names.ld.

#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/ops/schema/class_changes.h"
#include "dclient/ops/search/expression_decoder.h"
#include "dsutil/output.h"

using namespace vtx;

int32_t DDCGetContextConnInfo(ContextHandle context, int32_t* connectionNumber, int32_t* taskNumber,
                              uint32_t* isLocal) {
  VTX_TRY(DCGetContextRemoteInfo(context, connectionNumber, taskNumber));
  setIfWanted(isLocal, hasAny(DCContextFlags(context), CTX_LOCAL_SERVER));
  return 0;
}

int32_t DDCGetContextStatusFlags(ContextHandle context, uint32_t mask, uint32_t* status) {
  setIfWanted(status,
              mask & bitsIf(hasAny(DCContextFlags(context), CTX_LOCAL_SERVER), CTX_STATUS_LOCAL));
  return 0;
}

int32_t DDCResolveWithConstraint(ContextHandle context, const DCResolverConstraint* constraint,
                                 const ESpec* entry) {
  return DCResolveWithConstraint(context, constraint, entry, 0);
}

int32_t DDCGetAddressesOfEntry(ContextHandle context, const DCVersionConstraint* constraint,
                               const ESpec* entry, uint32_t bufferSize, void* buffer,
                               uint32_t* count, NCADDRESS** addresses, uint32_t* info) {
  if (constraint == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const DCResolverConstraint full{.type = CONSTRAINT_VERSIONS,
                                  .flags = constraint->flags,
                                  .minimumVersion = constraint->minimumVersion,
                                  .acceptedCount = constraint->acceptedCount,
                                  .acceptedVersions = constraint->acceptedVersions,
                                  .refusedCount = constraint->refusedCount,
                                  .refusedVersions = constraint->refusedVersions};
  return DCGetAddressesOfEntry(context, &full, entry, bufferSize, buffer, count, addresses, info);
}

int32_t DDCAdjustCostsAndSort(uint32_t count, NCADDRESS* addresses) {
  DCAdjustCostsAndSort(count, addresses);
  return 0;
}

int32_t DDCChangeClassDefinition(ContextHandle context, const void* name, uint32_t flags,
                                 uint32_t identifierLength, const void* identifier,
                                 const void* const* attributesA, const void* const* attributesB,
                                 const void* const* attributesC, const void* const* classesA,
                                 const void* const* classesB, uint32_t aclCount1,
                                 const DCACL* acls1, uint32_t aclCount2, const DCACL* acls2) {
  return DCChangeClassDefinition(context, name, flags, identifierLength, identifier, attributesA,
                                 attributesB, attributesC, classesA, classesB, aclCount1, acls1,
                                 aclCount2, acls2, nullptr);
}

int32_t DDCWFreeSearchExp(DCSearchExp* expression) {
  DCWFreeSearchExp(expression);
  return 0;
}
