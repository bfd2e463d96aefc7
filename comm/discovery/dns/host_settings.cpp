#include "comm/discovery/dns/host_settings.h"

#include <arpa/inet.h>

#include "dsutil/files/line_reader.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

IAddress DNSDefaultAddress{};

namespace vtx {
namespace {

constexpr const char* kResolverFile = "/etc/resolv.conf";
constexpr size_t kMostBytesRead = 8191;
constexpr std::string_view kWhiteSpace = " \t\r";

std::string_view takeWord(std::string_view& line) {
  line.remove_prefix(std::min(line.find_first_not_of(kWhiteSpace), line.size()));
  return takeField(line, kWhiteSpace);
}

// The values of one keyword, line by line. A comment never starts with a keyword.
class Setting {
 public:
  explicit Setting(std::string_view keyword) : keyword_(keyword) {}

  std::optional<std::string_view> next() {
    while (const auto line = file_.next()) {
      if (line->tooLong || bytesRead_ + line->text.size() > kMostBytesRead) break;
      bytesRead_ += line->text.size() + 1;
      std::string_view words = line->text;
      if (!sameIgnoringCase(takeWord(words), keyword_)) continue;
      if (const std::string_view value = takeWord(words); !value.empty()) return value;
    }
    return std::nullopt;
  }

 private:
  std::string_view keyword_;
  std::array<char, kMostBytesRead + 1> storage_;
  LineReader file_{kResolverFile, storage_};
  size_t bytesRead_ = 0;
};

}  // namespace

DnsPath defaultDnsPath() {
  if (DNSDefaultAddress.length != 0) return {DNSDefaultAddress};

  Setting servers{"nameserver"};
  while (const auto server = servers.next()) {
    std::array<char, INET_ADDRSTRLEN> text;
    in_addr address{};
    if (joinText(text, {*server}) && inet_aton(text.data(), &address) != 0)
      return {InitIAddress(byteView(&address, sizeof address))};
  }
  return {};
}

}  // namespace vtx

using namespace vtx;

int32_t DNSGetDefaultNSAddrPath(uint32_t room, IAddress* path, uint32_t* count) {
  if (room < std::tuple_size_v<DnsPath>) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  const DnsPath found = defaultDnsPath();
  std::copy(found.begin(), found.end(), path);
  setIfWanted(count, hasServer(found) ? 1 : 0);
  return 0;
}

int32_t DNSGetDefaultHostDomain(Referral** domains) {
  *domains = nullptr;
  Setting setting{"domain"};
  const auto domain = setting.next();
  if (!domain) return 0;
  return AddAddressToReferral(domains, TRANSPORT_NAME, size32(*domain), domain->data());
}
