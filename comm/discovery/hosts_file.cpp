#include "comm/discovery/hosts_file.h"

#include <netdb.h>

#include <cstdio>

#include "comm/discovery/patterns.h"
#include "dsutil/files/line_reader.h"
#include "dsutil/net/port_ip.h"
#include "dsutil/text/narrow_text.h"
#include "platform/ovp/addresses.h"

namespace vtx {
namespace {

constexpr size_t kMaxLineLength = 127;
constexpr int32_t kSkipLine = -1;

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kHostEnd = " \t\n\v\f\r#";

std::string_view takeWord(std::string_view& text, std::string_view delimiters) {
  text.remove_prefix(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
  return takeField(text, delimiters);
}

// 0, kSkipLine or ERR_INSUFFICIENT_MEMORY.
int32_t resolveHost(std::string_view host, HostsFileAddress& address) {
  std::array<char, NI_MAXHOST> text;
  OVP_AddrBufList_t* list = nullptr;
  uint16_t port = 0;
  const int32_t error = joinText(text, {host}) ? OVP_GetAddrBufList(text.data(), &list, &port)
                                               : OVP_ERR_INVALID_PARAMETER;
  const OVP_OwnedAddrBufList found{list};
  if (error == OVP_ERR_NO_MEMORY) return DSMakeError(ERR_INSUFFICIENT_MEMORY);
  if (error != 0) std::fprintf(stderr, "Invalid host %s given in hosts.vtx file.\n", text.data());
  if (!found) return kSkipLine;

  address.type = found->address.any.sa_family == AF_INET6 ? TRANSPORT_TCP6 : TRANSPORT_TCP;
  SockaddrToPortIPbuf(&found->address.any, address.portAndIP, sizeof address.portAndIP);
  storeBE16(address.portAndIP, port != 0 ? port : uint16_t{VTX_DEFAULT_PORT});
  return 0;
}

class HostsFileSearch {
 public:
  HostsFileSearch(ServiceClass serviceClass, ServiceCallback callback, NSQuery& query)
      : serviceClass_(serviceClass), callback_(callback), query_(query) {}

  HostsFileResult run(LineReader& file) {
    while (const auto line = file.next()) {
      if (const int32_t stop = readLine(line->text); stop != 0)
        return {entries_, sourceResult(stop)};
    }
    return {entries_};
  }

 private:
  int32_t readLine(std::string_view text) {
    const std::optional<HostsLine> line = splitHostsLine(text);
    // A host that runs past the limit is cut, and what is left of it may name another.
    if (!line || line->host.end() - text.begin() > ptrdiff_t{kMaxLineLength}) return 0;

    HostsFileAddress address;
    const int32_t error = resolveHost(line->host, address);
    if (error != 0) return error == kSkipLine ? 0 : error;
    return offerAtEachLevel(line->name, address);
  }

  int32_t offerAtEachLevel(std::string_view name, const HostsFileAddress& address) {
    std::array<char, kMaxLineLength + sizeof "."> dotted;
    joinText(dotted, {".", name});
    const slpQueryCBData service{&dotted[1], nullptr, &address};
    const char* compared =
        serviceClass_ == ServiceClass::DirectoryAgent ? dotted.data() : service.name;

    PartitionPattern pattern;
    joinText(pattern, {query_.pattern});
    do {
      if (!restreql(pattern.data(), compared)) continue;
      VTX_TRY(callback_(&service, &query_));
      ++entries_;
    } while (NCWCNextLevel(pattern.data()));
    return 0;
  }

  ServiceClass serviceClass_;
  ServiceCallback callback_;
  NSQuery& query_;
  int32_t entries_ = 0;
};

}  // namespace

std::optional<HostsLine> splitHostsLine(std::string_view line) {
  const std::string_view name = takeWord(line, kWhiteSpace);
  const std::string_view host = takeWord(line, kHostEnd);
  if (name.starts_with('#') || host.empty()) return std::nullopt;
  return HostsLine{name, host};
}

std::optional<HostsFileResult> readHostsFile(const char* path, ServiceClass serviceClass,
                                             ServiceCallback callback, NSQuery& query) {
  // One character beyond the limit shows whether a word ends there.
  std::array<char, kMaxLineLength + 2> storage;
  LineReader file{path, storage};
  if (!file.isOpen()) return std::nullopt;
  return HostsFileSearch{serviceClass, callback, query}.run(file);
}

}  // namespace vtx

using namespace vtx;

int32_t GetFileServicesToCB(const char* path, ServiceClass serviceClass, uint32_t /*withAddresses*/,
                            ServiceCallback callback, NSQuery* query) {
  return readHostsFile(path, serviceClass, callback, *query).value_or(HostsFileResult{}).entries;
}

int32_t ParseNSLine(const char* line, char* name, HostsFileAddress* address) {
  const std::optional<HostsLine> words = splitHostsLine(line);
  if (!words || resolveHost(words->host, *address) != 0) return kSkipLine;
  joinText({name, words->name.size() + 1}, {words->name});
  return 0;
}
