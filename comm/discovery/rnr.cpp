#include "comm/discovery/rnr.h"

#include <climits>
#include <cstdlib>

#include "comm/discovery/hosts_file.h"
#include "comm/discovery/patterns.h"
#include "comm/discovery/slp/queries.h"
#include "comm/discovery/slp/version.h"
#include "config/parameters.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr std::string_view kHostsFile = "/hosts.vtx";
constexpr const char* kQueryingBinderies = "Querying RNR for Binderies matching %+C%5C%s%-C (SAP).";

// Only the library's start and stop touch it.
uint32_t starts = 0;

// Room for the longest name that is compared, after a dot.
using NameText = std::array<char, kMaxServiceNameLength + sizeof ".">;

NameText withLeadingDot(std::string_view name) {
  NameText text;
  joinText(text, {name.starts_with('.') ? "" : ".", name});
  return text;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && sameIgnoringCase(text.substr(text.size() - end.size()), end);
}

const char* orEverything(const char* pattern) { return pattern != nullptr ? pattern : "*"; }

// "a.b." of "*.a.b.".
const char* partitionOf(const char* pattern) {
  const std::string_view text = pattern;
  return &pattern[text.starts_with("*.") ? 2 : text.starts_with('*')];
}

// A name as the caller gave it, in the forms that the sources are asked with.
struct DirectoryName {
  int32_t parse(const char* name, bool stripStar) {
    VTX_TRY(NCCleanTree(stripStar, orEverything(name), cleaned.data(), kMaxServiceNameLength));
    VTX_TRY(NCExtractTree(cleaned.data(), tree.data()));
    NCWildcardPartition(cleaned.data(), pattern.data());
    return 0;
  }

  NameText cleaned;
  TreeNameText tree;
  PartitionPattern pattern;
};

// Sets `*answer` to the callback's result, if the name is new.
int32_t listOnce(NSListCBData& listing, const char* name, int32_t* answer) {
  const auto same = [&](const Owned<char[]>& seen) { return sameIgnoringCase(seen.get(), name); };
  if (std::any_of(listing.seen.begin(), listing.seen.end(), same)) return 0;

  Owned<char[]> copy = copyText(name);
  VTX_TRY(allocated(copy));
  VTX_TRY(listing.seen.push(std::move(copy)));
  ++listing.count;
  const NCNAMESERVICE service{0, name};
  *answer = listing.callback(&service, listing.user);
  return 0;
}

int32_t outcome(const NSQuery& query, int32_t error) {
  return query.count > 0 && error != ERR_CALLBACK_CANCELLED ? 0 : error;
}

std::optional<HostsFileResult> askHostsFile(ServiceClass serviceClass, ServiceCallback callback,
                                            NSQuery& query) {
  std::array<char, PATH_MAX + kHostsFile.size()> path;
  if (!param::kConfigDir.read(std::span{path}.first(PATH_MAX))) return std::nullopt;
  joinText(path, {path.data(), kHostsFile});
  return readHostsFile(path.data(), serviceClass, callback, query);
}

bool slpFollows(const HostsFileResult& file) {
  const std::string_view useSlp = textOrEmpty(std::getenv("VTX_USESLP"));
  if (file.error == ERR_CALLBACK_CANCELLED || useSlp == "0") return false;
  return useSlp == "1" || file.entries == 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NSRNRInit(uint32_t /*unused*/) {
  if (starts == 0) {
    VTX_TRY(rnrLock.create("NSSem"));
    readSlpVersion();
  }
  ++starts;
  return 0;
}

void NSRNRExit() {
  if (starts == 0 || --starts == 0) rnrLock.destroy();
}

int32_t GetServicesToCB(ServiceClass serviceClass, uint32_t withAddresses, ServiceCallback callback,
                        NSQuery* query) {
  const std::optional<HostsFileResult> file = askHostsFile(serviceClass, callback, *query);
  if (file) {
    trace(TAG_RSLV, "Found %d entries for %s in hosts.vtx", file->entries, query->pattern);
    if (!slpFollows(*file)) return file->error;
  }
  VTX_TRY(GetSLPServicesToCB(serviceClass == ServiceClass::DirectoryAgent, withAddresses, callback,
                             query));
  return file ? file->error : 0;
}

int32_t GetRNRServicesToCB(int32_t nameSpace, ServiceClass serviceClass, bool withAddresses,
                           const char* /*unusedName*/, const char* /*unusedContext*/,
                           ServiceCallback callback, NSQuery* query) {
  if (nameSpace != NAME_SPACE_SLP) return 0;
  return GetServicesToCB(serviceClass, withAddresses, callback, query);
}

int32_t NSGetDSAgentsToCB(int32_t /*unused*/, const char* pattern, NameServiceCallback callback,
                          void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  DirectoryName name;
  VTX_TRY(name.parse(pattern, /*stripStar=*/false));
  trace(TAG_RSLV, "Querying RNR for DSAgents matching %+C%5C%s%-C (SAP) and %+C%5C%s%-C (SLP).",
        name.tree.data(), name.pattern.data());

  const char* serverName = contains(name.cleaned.data(), ".") ? name.cleaned.data() : nullptr;
  NSListCBData listing{{0, name.pattern.data()}, {}, serverName, callback, user};
  const int32_t error =
      GetServicesToCB(ServiceClass::DirectoryAgent, false, DSAgentsFromSLP, &listing);
  trace(TAG_RSLV, "   --> %d matching DSAgents found in SLP namespace.", listing.count);
  return outcome(listing, error);
}

int32_t DSAgentsFromSLP(const slpQueryCBData* service, NSQuery* listing) {
  auto& state = static_cast<NSListCBData&>(*listing);
  if (!restreql(state.pattern, withLeadingDot(service->name).data())) return 0;

  TreeNameText tree;
  const bool listingTrees = state.serverName == nullptr;
  if (listingTrees && NCExtractTree(service->name, tree.data()) != 0) return 0;
  int32_t answer = 0;
  VTX_TRY(listOnce(state, listingTrees ? tree.data() : service->name, &answer));
  return answer;
}

int32_t NSGetBinderiesToCB(int32_t /*unused*/, const char* pattern, NameServiceCallback callback,
                           void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  NSListCBData listing{{0, orEverything(pattern)}, {}, nullptr, callback, user};
  trace(TAG_RSLV, kQueryingBinderies, listing.pattern);
  const int32_t error = GetServicesToCB(ServiceClass::Bindery, false, BinderiesFromSLP, &listing);
  trace(TAG_RSLV, "   --> %d matching Binderies found in SLP namespace.", listing.count);
  return outcome(listing, error);
}

int32_t BinderiesFromSLP(const slpQueryCBData* service, NSQuery* listing) {
  if (!restreql(listing->pattern, service->name)) return 0;
  int32_t ignored = 0;
  return listOnce(static_cast<NSListCBData&>(*listing), service->name, &ignored);
}

int32_t NSGetDSAgentAddrsToCB(int32_t /*unused*/, const char* name, AddressCallback callback,
                              void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  DirectoryName level;
  VTX_TRY(level.parse(name, /*stripStar=*/true));

  NSACBData query{{0, level.pattern.data()}, callback, user};
  int32_t error = 0;
  do {
    trace(TAG_RSLV, "Querying RNR (SLP) for DSAgents matching %+C%5C*%s",
          partitionOf(query.pattern));
    error = GetServicesToCB(ServiceClass::DirectoryAgent, true, DSAgentAddrsFromSLP, &query);
    trace(TAG_RSLV, "   --> %d DSAgent SLP addresses.", query.count);
  } while (query.count == 0 && error != ERR_CALLBACK_CANCELLED &&
           NCWCNextLevel(level.pattern.data()));
  return outcome(query, error);
}

int32_t DSAgentAddrsFromSLP(const slpQueryCBData* service, NSQuery* addressQuery) {
  // The dots keep the comparison to whole labels: MYTREE is no part of TREE.
  const NameText name = withLeadingDot(service->name);
  std::string_view wanted = addressQuery->pattern;
  if (wanted.starts_with('*')) wanted.remove_prefix(1);
  if (wanted != "." && !endsWith(name.data(), wanted) && !endsWith(wanted, name.data())) return 0;
  return ProcessNameSvcAddrs(service, static_cast<NSACBData*>(addressQuery));
}

int32_t NSGetBinderyAddrsToCB(int32_t /*unused*/, const char* name, AddressCallback callback,
                              void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  NSACBData query{{0, orEverything(name)}, callback, user};
  trace(TAG_RSLV, kQueryingBinderies, query.pattern);
  const int32_t error = GetServicesToCB(ServiceClass::Bindery, true, BinderyAddrsFromSLP, &query);
  trace(TAG_RSLV, "   --> %d matching Binderies found in SAP namespace.", query.count);
  return outcome(query, error);
}

int32_t BinderyAddrsFromSLP(const slpQueryCBData* service, NSQuery* addressQuery) {
  if (!restreql(addressQuery->pattern, service->name)) return 0;
  return ProcessNameSvcAddrs(service, static_cast<NSACBData*>(addressQuery));
}

int32_t ProcessNameSvcAddrs(const slpQueryCBData* service, NSACBData* query) {
  return ProcessSLPNameSvcAddrs(service, query);
}
