#include "comm/discovery/dns_clock.h"

#include <ctime>

uint32_t GetMilliSecCount() { return static_cast<uint32_t>(std::time(nullptr)) * 1000; }

uint32_t DNSMillisecondsUp() { return GetMilliSecCount(); }
