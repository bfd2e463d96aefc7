// Registration and name resolution: the questions that the hosts file and SLP answer.
#pragma once

#include "vtx/address.h"

struct NCNAMESERVICE;

// Counted start and stop.
VTX_API int32_t NSRNRInit(uint32_t unused);
VTX_API void NSRNRExit();

// In all four a null pattern or name means "*". An error of a source is returned only when nothing
// was found, except for a callback's ERR_CALLBACK_CANCELLED.

// Lists each matching tree once or, for a pattern with a dot, each matching directory server.
VTX_API int32_t NSGetDSAgentsToCB(int32_t unused, const char* pattern,
                                  int32_t (*callback)(const NCNAMESERVICE*, void*), void* user);

// Lists each matching bindery server once, whatever the callback returns.
VTX_API int32_t NSGetBinderiesToCB(int32_t unused, const char* pattern,
                                   int32_t (*callback)(const NCNAMESERVICE*, void*), void* user);

// The addresses of the servers that hold the named partition, or else the nearest one above it.
VTX_API int32_t NSGetDSAgentAddrsToCB(int32_t unused, const char* name,
                                      int32_t (*callback)(const NCADDRESS*, void*), void* user);

VTX_API int32_t NSGetBinderyAddrsToCB(int32_t unused, const char* name,
                                      int32_t (*callback)(const NCADDRESS*, void*), void* user);
