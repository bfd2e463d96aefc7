// As much of the standard C interface to SLP (RFC 2614) as the library uses.
#pragma once

extern "C" {

using SLPHandle = void*;

enum SLPBoolean : int { SLP_FALSE = 0, SLP_TRUE = 1 };

enum SLPError : int {
  SLP_LAST_CALL = 1,
  SLP_OK = 0,
  SLP_PARSE_ERROR = -2,
  SLP_INVALID_REGISTRATION = -3,
  SLP_SCOPE_NOT_SUPPORTED = -4,
  SLP_BUFFER_OVERFLOW = -18,
  SLP_NETWORK_TIMED_OUT = -19,
  SLP_NETWORK_INIT_FAILED = -20,
  SLP_MEMORY_ALLOC_FAILED = -21,
  SLP_INTERNAL_SYSTEM_ERROR = -24,
};

// SLP_FALSE from a callback ends the search.
using SLPSrvURLCallback = SLPBoolean(SLPHandle handle, const char* url, unsigned short seconds,
                                     SLPError error, void* cookie);
using SLPAttrCallback = SLPBoolean(SLPHandle handle, const char* attributes, SLPError error,
                                   void* cookie);
using SLPRegReport = void(SLPHandle handle, SLPError error, void* cookie);

// The library is not linked against these; slp/library.h finds them at run time.
SLPError SLPOpen(const char* language, SLPBoolean asynchronous, SLPHandle* handle);
void SLPClose(SLPHandle handle);
SLPError SLPReg(SLPHandle handle, const char* url, unsigned short seconds, const char* serviceType,
                const char* attributes, SLPBoolean fresh, SLPRegReport* callback, void* cookie);
SLPError SLPDereg(SLPHandle handle, const char* url, SLPRegReport* callback, void* cookie);
SLPError SLPFindSrvs(SLPHandle handle, const char* serviceType, const char* scopes,
                     const char* filter, SLPSrvURLCallback* callback, void* cookie);
SLPError SLPFindAttrs(SLPHandle handle, const char* url, const char* scopes, const char* names,
                      SLPAttrCallback* callback, void* cookie);
const char* SLPGetProperty(const char* name);
}
