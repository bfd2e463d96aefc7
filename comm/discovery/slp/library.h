// OpenSLP, which is loaded when it is first needed and stays for the life of the process.
#pragma once

#include "comm/discovery/slp/api.h"
#include "dsutil/sync/lock.h"
#include "vtx/api.h"

// 0, or -1 when libslp.so.1 is missing or incomplete. It is tried only once.
VTX_API int32_t SLPv2LoadLibrary();

VTX_API int32_t SLPv2ToDSError(int32_t slpError);

namespace vtx {

struct SlpLibrary {
  // Opens a synchronous handle.
  SLPError openHandle(SLPHandle* handle) const { return open("en", SLP_FALSE, handle); }
  const char* scopes() const;

  decltype(&SLPOpen) open;
  decltype(&SLPClose) close;
  decltype(&SLPReg) reg;
  decltype(&SLPDereg) dereg;
  decltype(&SLPFindSrvs) findSrvs;
  decltype(&SLPFindAttrs) findAttrs;
  decltype(&SLPGetProperty) getProperty;
};

// Null when it cannot be loaded.
const SlpLibrary* slpLibrary();

// Serialises all calls into OpenSLP. A query's callback runs under it.
extern Mutex slpLock;

}  // namespace vtx
