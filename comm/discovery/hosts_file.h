// hosts.vtx: one service a line, as in "SALES.MYTREE. srv1.example.com:524  # comment".
#pragma once

#include <optional>
#include <string_view>

#include "comm/discovery/found_service.h"

// Calls back for each line, once for each level of the query's pattern at which it matches.
// Returns how often the callback gave 0.
VTX_API int32_t GetFileServicesToCB(const char* path, ServiceClass serviceClass,
                                    uint32_t withAddresses, ServiceCallback callback,
                                    NSQuery* query);

// Gives the first word of a line, in no more room than the line takes, and the first address of
// the host that the second names. Returns 0, or -1 for a line to skip.
VTX_API int32_t ParseNSLine(const char* line, char* name, HostsFileAddress* address);

namespace vtx {

struct HostsLine {
  std::string_view name;
  std::string_view host;
};

// Nothing for a comment and for a line without a host. It looks no host up.
std::optional<HostsLine> splitHostsLine(std::string_view line);

struct HostsFileResult {
  int32_t entries = 0;
  int32_t error = 0;
};

// GetFileServicesToCB; nothing when the file cannot be opened.
std::optional<HostsFileResult> readHostsFile(const char* path, ServiceClass serviceClass,
                                             ServiceCallback callback, NSQuery& query);

}  // namespace vtx
