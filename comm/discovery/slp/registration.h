// Registering this host's services with SLP.
#pragma once

#include "comm/discovery/slp/attributes.h"

enum ServiceKind : int32_t { SERVICE_DIRECTORY = 0, SERVICE_LDAP = 1, SERVICE_BINDERY = 2 };

// Registers a service under its UTF-8 name or, when `registering` is 0, deregisters it. An unknown
// kind is LDAP. ERR_NOT_IMPLEMENTED without OpenSLP, ERR_INSUFFICIENT_BUFFER for a name too long
// for a URL.
VTX_API int32_t AdvertiseThruSLP(int32_t registering, int32_t addressCount, ServiceKind kind,
                                 const char* name, const TransportType* types,
                                 const SLPSocketAddress* addresses);

// Version 1 gives ERR_NOT_IMPLEMENTED. Deregistering needs only the URL.
VTX_API int32_t AdvertiseThruSLPv1(bool registering, const char* url, int32_t seconds,
                                   const char* attributes, const char* serviceType);
VTX_API int32_t AdvertiseThruSLPv2(bool registering, const char* url, int32_t seconds,
                                   const char* attributes, const char* serviceType);

namespace vtx {

constexpr uint32_t kDefaultRegistrationSeconds = 3600;

// How long a registration lasts, as the configuration has it now.
uint16_t registrationSeconds();

}  // namespace vtx
