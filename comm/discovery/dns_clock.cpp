#include "comm/discovery/dns_clock.h"

#include <ctime>

namespace {

constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

uint32_t GetMilliSecCount() { return static_cast<uint32_t>(std::time(nullptr)) * kMsPerSecond; }

uint32_t DNSMillisecondsUp() { return GetMilliSecCount(); }
