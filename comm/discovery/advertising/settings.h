// What a host may tune before it starts advertising. Times are in seconds.
#pragma once

#include "vtx/api.h"

// How often a withdrawal is tried.
VTX_API uint32_t AdverRetries;

// From a change to the run that announces it, so that a burst of changes costs one run.
VTX_API uint32_t AdverThrashDelay;

// From a failed run to the next: the first delay, and the one that comes next. It doubles up to
// `lifetime`.
VTX_API uint32_t minFaultRetryDelay;
VTX_API uint32_t FaultRetryDelay;

// From a good run to the next. Every run reads it anew from the configuration.
VTX_API uint32_t lifetime;

// Whether the LDAP service is advertised.
VTX_API uint32_t DoLDAP;
