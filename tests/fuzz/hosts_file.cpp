// hosts.vtx as a whole, as the searches for directory agents and for bindery services read it, and
// line by line as tools read it.
#include "comm/discovery/hosts_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "comm/transport/address_types.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/input_file.h"

namespace {

using vtx::fuzz::require;

// A line holds at most this many characters.
constexpr size_t kMaxLineLength = 127;

const std::string& hostsFile() {
  static const vtx::fuzz::InputFolder folder;
  static const std::string path = folder.file("hosts.vtx");
  return path;
}

int32_t onService(const slpQueryCBData* service, NSQuery* query) {
  require(std::strlen(service->name) <= kMaxLineLength && service->slpHandle == nullptr);
  const auto& address = *static_cast<const HostsFileAddress*>(service->source);
  require(address.type == TRANSPORT_TCP || address.type == TRANSPORT_TCP6);
  ++query->count;
  return 0;
}

// Each line alone, as tools read one; the name goes into no more room than the line takes.
void parseLines(std::string_view text) {
  while (!text.empty()) {
    const std::string line{text.substr(0, text.find('\n'))};
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    const auto name = std::make_unique<char[]>(line.size() + 1);
    HostsFileAddress address{};
    if (ParseNSLine(line.c_str(), name.get(), &address) == 0)
      require(address.type == TRANSPORT_TCP || address.type == TRANSPORT_TCP6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  hostsFile();
  return DSUtilInit(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vtx::fuzz::writeInput(hostsFile(), data, size);
  for (const char* pattern : {"*.ACME.", "*"}) {
    for (const ServiceClass serviceClass : {ServiceClass::DirectoryAgent, ServiceClass::Bindery}) {
      NSQuery query{0, pattern};
      const int32_t entries =
          GetFileServicesToCB(hostsFile().c_str(), serviceClass, 0, onService, &query);
      require(entries >= 0 && static_cast<uint32_t>(entries) == query.count);
    }
  }
  // A line holds no NUL, so the text ends at the first.
  parseLines(
      {reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)});
  return 0;
}
