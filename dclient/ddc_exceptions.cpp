// The DDC functions that are more than a second name for a DC function. The others are listed in
// ddc_names.ld.

#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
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
