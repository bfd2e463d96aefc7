// The clock of DNS exchanges and resolve times.
#pragma once

#include "vtx/api.h"

// The calendar time in milliseconds, modulo 2^32. It advances in whole seconds.
VTX_API uint32_t GetMilliSecCount();
VTX_API uint32_t DNSMillisecondsUp();
