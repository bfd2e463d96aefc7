// What SLP hands back: a service URL, whose name after "///" is matched against the pattern that
// was asked for and yields a tree, and an attribute list, whose "svcaddr-ws" values are addresses.
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "comm/discovery/patterns.h"
#include "comm/discovery/slp/attributes.h"
#include "dsutil/dsutil.h"
#include "dsutil/text/narrow_text.h"
#include "tests/fuzz/checks.h"

namespace {

using vtx::fuzz::require;

bool within(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.end() <= whole.end());
}

// As the lookups of addresses take the attributes apart.
void readAttributes(std::string_view attributes) {
  const std::string_view values = vtx::svcaddrValues(attributes);
  require(within(values, attributes));
  for (std::string_view rest = values; !rest.empty();) {
    const std::string value{vtx::takeField(rest, ",")};
    vtx::Svcaddr address;
    if (vtx::parseSvcaddr(value, address) == 0) {
      require(address.family == AF_INET || address.family == AF_INET6);
      static_cast<void>(address.transport());
    }
    // Room for a family and the port and address of IPv6, and no more.
    const size_t room = sizeof(sa_family_t) + ADDRESS_SIZE_PORT_IPV6;
    const auto socketAddress = std::make_unique<uint8_t[]>(room);
    int32_t protocol = 0;
    const int32_t result = ParseSLPSvcAddr(value.c_str(), socketAddress.get(), &protocol);
    require(result == 0 || result == -1 || result == -2);
  }
}

// As the listings and lookups take the name of a service from its URL.
void readUrl(const std::string& url) {
  const size_t mark = url.find("///");
  if (mark == std::string::npos) return;
  const char* name = url.c_str() + mark + 3;
  const auto tree = std::make_unique<char[]>(sizeof(vtx::TreeNameText));
  if (NCExtractTree(name, tree.get()) == 0) {
    require(std::strlen(tree.get()) <= vtx::kMaxTreeNameLength);
    const auto cleaned = std::make_unique<char[]>(vtx::kMaxTreeNameLength + 1);
    require(NCCleanTree(1, tree.get(), cleaned.get(), vtx::kMaxTreeNameLength) == 0);
  }
  static_cast<void>(restreql("*.ACME.", name));
}

// What the library sends back in a filter built from a name that came from SLP.
void escape(std::string_view text) {
  vtx::SlpText escaped;
  escaped.escaped(text);
  if (escaped.error() == 0) require(escaped.length() <= 3 * text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) { return DSUtilInit(nullptr); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Text from SLP ends at its first NUL.
  const std::string text{reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size)};
  readAttributes(text);
  readUrl(text);
  escape(text);
  return 0;
}
