// Finding services and their addresses through SLP.
#pragma once

#include "comm/discovery/found_service.h"

// Whether each address is delivered for UDP too, besides TCP. 1 unless a host changes it.
VTX_API uint32_t UseUDP;

// Calls back for the services that may match the query's pattern. Without OpenSLP there are none.
VTX_API int32_t GetSLPServicesToCB(bool directoryAgents, uint32_t withAddresses,
                                   ServiceCallback callback, NSQuery* query);

// `pattern` is matched against the services' names; null takes them all. ERR_NOT_IMPLEMENTED from
// version 1 and without OpenSLP, ERR_INSUFFICIENT_BUFFER for a pattern too long for a filter.
VTX_API int32_t GetSLPv1ServicesToCB(bool directoryAgents, uint32_t withAddresses,
                                     const char* pattern, ServiceCallback callback, NSQuery* query);
VTX_API int32_t GetSLPv2ServicesToCB(bool directoryAgents, uint32_t withAddresses,
                                     const char* pattern, ServiceCallback callback, NSQuery* query);

// Delivers the addresses of a service from either source, until the query's callback gives a result
// other than 0, which is returned. The other two are for services that SLP found.
VTX_API int32_t ProcessSLPNameSvcAddrs(const slpQueryCBData* service, NSACBData* query);
VTX_API int32_t ProcessSLPv1NameSvcAddrs(const slpQueryCBData* service, NSACBData* query);
VTX_API int32_t ProcessSLPv2NameSvcAddrs(const slpQueryCBData* service, NSACBData* query);
