// One line of hosts.vtx.
#include <cstdint>
#include <string_view>

#include "comm/discovery/hosts_file.h"
#include "tests/fuzz/checks.h"

// A part with characters has to lie inside the input's own bytes, so a view of a temporary or of
// another buffer fails; an empty part passes whatever its pointer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line{reinterpret_cast<const char*>(data), size};
  const auto within = [&](std::string_view part) {
    return part.empty() || (part.data() >= line.data() && part.end() <= line.end());
  };
  if (const auto split = vtx::splitHostsLine(line)) {
    vtx::fuzz::require(within(split->name) && within(split->host));
  }
  return 0;
}
