// Registration and name resolution: the questions that the hosts file and SLP answer.
#pragma once

#include "comm/discovery/found_service.h"

// Counted start and stop. The first start reads $VTX_SLP_VERSION.
VTX_API int32_t NSRNRInit(uint32_t unused);
VTX_API void NSRNRExit();

// In all four a null pattern or name means "*". An error of a source is returned only when nothing
// was found, except for a callback's ERR_CALLBACK_CANCELLED.

// Lists each matching tree once or, for a pattern with a dot, each matching directory server.
VTX_API int32_t NSGetDSAgentsToCB(int32_t unused, const char* pattern, NameServiceCallback callback,
                                  void* user);

// Lists each matching bindery server once, whatever the callback returns.
VTX_API int32_t NSGetBinderiesToCB(int32_t unused, const char* pattern,
                                   NameServiceCallback callback, void* user);

// The addresses of the servers that hold the named partition, or else the nearest one above it.
VTX_API int32_t NSGetDSAgentAddrsToCB(int32_t unused, const char* name, AddressCallback callback,
                                      void* user);

VTX_API int32_t NSGetBinderyAddrsToCB(int32_t unused, const char* name, AddressCallback callback,
                                      void* user);

// The service callbacks of the four queries, in the same order. They pass over what does not match.
VTX_API int32_t DSAgentsFromSLP(const slpQueryCBData* service, NSQuery* listing);
VTX_API int32_t BinderiesFromSLP(const slpQueryCBData* service, NSQuery* listing);
VTX_API int32_t DSAgentAddrsFromSLP(const slpQueryCBData* service, NSQuery* addressQuery);
VTX_API int32_t BinderyAddrsFromSLP(const slpQueryCBData* service, NSQuery* addressQuery);

// The same as ProcessSLPNameSvcAddrs.
VTX_API int32_t ProcessNameSvcAddrs(const slpQueryCBData* service, NSACBData* query);

// Asks hosts.vtx, and then SLP if the file had nothing. With a readable file, $VTX_USESLP decides
// instead: "0" never asks SLP and "1" always does.
VTX_API int32_t GetServicesToCB(ServiceClass serviceClass, uint32_t withAddresses,
                                ServiceCallback callback, NSQuery* query);

constexpr int32_t NAME_SPACE_SLP = 5;

// GetServicesToCB for NAME_SPACE_SLP. The other name spaces are empty.
VTX_API int32_t GetRNRServicesToCB(int32_t nameSpace, ServiceClass serviceClass, bool withAddresses,
                                   const char* unusedName, const char* unusedContext,
                                   ServiceCallback callback, NSQuery* query);
