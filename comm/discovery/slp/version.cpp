#include "comm/discovery/slp/version.h"

#include <cstdlib>

#include "dsutil/trace/trace.h"

namespace vtx {

constinit std::atomic<SlpVersion> slpVersion{SlpVersion::V1};
constinit CriticalSection rnrLock;

void readSlpVersion() {
  const char* text = std::getenv("VTX_SLP_VERSION");
  if (text == nullptr) return;
  const long number = std::strtol(text, nullptr, 0);
  if (number == 1 || number == 2) {
    slpVersion = static_cast<SlpVersion>(number);
  } else {
    trace(TAG_RSLV, "Invalid SLP Version (%s) passed in command line.", text);
  }
}

}  // namespace vtx
