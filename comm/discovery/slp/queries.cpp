#include "comm/discovery/slp/queries.h"

#include "comm/discovery/patterns.h"
#include "comm/discovery/slp/attributes.h"
#include "comm/discovery/slp/library.h"
#include "comm/discovery/slp/version.h"
#include "comm/transport/address_types.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

uint32_t UseUDP = 1;

namespace vtx {
namespace {

constexpr size_t kMaxFilterSize = 1024;
constexpr std::string_view kBeforeName = "///";

// Runs `find` on a handle of its own: one that is calling back cannot be used again meanwhile.
template <class Find>
int32_t withHandle(const SlpLibrary& slp, Find find) {
  const Lock lock{slpLock};
  SLPHandle handle = nullptr;
  if (const SLPError error = slp.openHandle(&handle); error != SLP_OK) {
    trace(TAG_RSLV, "SLP Open failed: %+C%4CSLP error code %d%-C", error);
    return SLPv2ToDSError(error);
  }
  const SLPError error = find(handle);
  slp.close(handle);
  return SLPv2ToDSError(error);
}

// The cookie of a search: hands each text that SLP finds to `visit`, until that objects.
template <class Visit>
class Search {
 public:
  explicit Search(Visit visit) : visit_(visit) {}

  static SLPBoolean onText(SLPHandle handle, const char* text, SLPError error, void* cookie) {
    if (error != SLP_OK) return error == SLP_LAST_CALL ? SLP_TRUE : SLP_FALSE;
    auto& search = *static_cast<Search*>(cookie);
    if (search.stop_ == 0 && text != nullptr) search.stop_ = search.visit_(handle, text);
    return search.stop_ == 0 ? SLP_TRUE : SLP_FALSE;
  }

  static SLPBoolean onUrl(SLPHandle handle, const char* url, unsigned short /*seconds*/,
                          SLPError error, void* cookie) {
    return onText(handle, url, error, cookie);
  }

  int32_t stop() const { return stop_; }

 private:
  Visit visit_;
  int32_t stop_ = 0;
};

// "T." of "*.a.b.T."; empty when the pattern has only one label.
std::string_view lastLabel(std::string_view pattern) {
  const size_t dot = pattern.substr(0, pattern.size() - 1).rfind('.');
  return dot == pattern.npos ? std::string_view{} : pattern.substr(dot + 1);
}

int32_t deliver(NSACBData& query, TransportType type, const uint8_t* portAndIP) {
  if (!isStream(type) && UseUDP == 0) return 0;
  std::array<uint8_t, ADDRESS_SIZE_PORT_IPV6> bytes;
  const NCADDRESS address{.type = type, .length = GetAddrSize(type), .data = bytes.data()};
  copyBytes(address.data, {portAndIP, address.length});
  ++query.count;
  return query.callback(&address, query.user);
}

int32_t deliverHost(NSACBData& query, const HostsFileAddress& host) {
  if (!isStream(host.type)) return 0;
  VTX_TRY(deliver(query, host.type, host.portAndIP));
  return deliver(query, host.type == TRANSPORT_TCP ? TRANSPORT_UDP : TRANSPORT_UDP6,
                 host.portAndIP);
}

int32_t deliverAttributes(NSACBData& query, std::string_view attributes) {
  for (std::string_view values = svcaddrValues(attributes); !values.empty();) {
    Svcaddr address;
    if (parseSvcaddr(takeField(values, ","), address) != 0) continue;
    if (const auto type = address.transport())
      VTX_TRY(deliver(query, *type, address.portAndIP.data()));
  }
  return 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t GetSLPServicesToCB(bool directoryAgents, uint32_t withAddresses, ServiceCallback callback,
                           NSQuery* query) {
  const char* pattern = query->pattern;
  PartitionPattern wholeTree;
  if (directoryAgents) {
    // The servers of the partitions above count too, so SLP is asked for all of the tree's.
    const std::string_view tree = lastLabel(pattern);
    joinText(wholeTree, {"*", tree});
    pattern = tree.empty() ? nullptr : wholeTree.data();
  }

  int32_t error = tryVersion1([&] {
    return GetSLPv1ServicesToCB(directoryAgents, withAddresses, pattern, callback, query);
  });
  if (error == ERR_NOT_IMPLEMENTED)
    error = GetSLPv2ServicesToCB(directoryAgents, withAddresses, pattern, callback, query);
  return error == ERR_NOT_IMPLEMENTED ? 0 : error;
}

int32_t GetSLPv1ServicesToCB(bool /*directoryAgents*/, uint32_t /*withAddresses*/,
                             const char* /*pattern*/, ServiceCallback /*callback*/,
                             NSQuery* /*query*/) {
  return DSMakeError(ERR_NOT_IMPLEMENTED);
}

int32_t GetSLPv2ServicesToCB(bool directoryAgents, uint32_t withAddresses, const char* pattern,
                             ServiceCallback callback, NSQuery* query) {
  const SlpLibrary* slp = slpLibrary();
  if (slp == nullptr) return DSMakeError(ERR_NOT_IMPLEMENTED);

  SlpText filter;
  if (pattern != nullptr) VTX_TRY(filter.put("(svcname-ws=").escaped(pattern).put(")").error());
  if (filter.length() >= kMaxFilterSize) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  trace(TAG_RSLV, "Querying SLP for %s services with%s addresses for pattern %s, query string %s",
        directoryAgents ? "directory" : "bindery", withAddresses != 0 ? "" : "out",
        pattern != nullptr ? pattern : "no-pattern", filter.text());

  Search search{[&](SLPHandle handle, const char* url) {
    const size_t mark = std::string_view{url}.find(kBeforeName);
    if (mark == std::string_view::npos) return 0;
    const slpQueryCBData service{url + mark + kBeforeName.size(), handle, url};
    return callback(&service, query);
  }};
  const char* type = directoryAgents ? "service:krtl.zelvor" : "service:bindery.zelvor";
  const int32_t error = withHandle(*slp, [&](SLPHandle handle) {
    return slp->findSrvs(handle, type, slp->scopes(), filter.text(), decltype(search)::onUrl,
                         &search);
  });
  return search.stop() != 0 ? sourceResult(search.stop()) : error;
}

int32_t ProcessSLPNameSvcAddrs(const slpQueryCBData* service, NSACBData* query) {
  if (service->slpHandle == nullptr)
    return deliverHost(*query, *static_cast<const HostsFileAddress*>(service->source));
  return slpVersion == SlpVersion::V1 ? ProcessSLPv1NameSvcAddrs(service, query)
                                      : ProcessSLPv2NameSvcAddrs(service, query);
}

int32_t ProcessSLPv1NameSvcAddrs(const slpQueryCBData* /*service*/, NSACBData* /*query*/) {
  return DSMakeError(ERR_NOT_IMPLEMENTED);
}

int32_t ProcessSLPv2NameSvcAddrs(const slpQueryCBData* service, NSACBData* query) {
  const SlpLibrary* slp = slpLibrary();
  if (slp == nullptr) return DSMakeError(ERR_NOT_IMPLEMENTED);

  Search search{[&](SLPHandle /*handle*/, const char* attributes) {
    return deliverAttributes(*query, attributes);
  }};
  const int32_t error = withHandle(*slp, [&](SLPHandle handle) {
    return slp->findAttrs(handle, static_cast<const char*>(service->source), slp->scopes(),
                          kSvcaddrAttribute, decltype(search)::onText, &search);
  });
  return search.stop() != 0 ? search.stop() : error;
}
