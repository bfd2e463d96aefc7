// What the RCT modules know of a context's server and its tree.

// Certificates last beyond 2038, which the default time_t of i386 does not.
#define _TIME_BITS 64

#include <array>
#include <ctime>
#include <span>
#include <string_view>

#include "crypto/portable/function_table.h"
#include "crypto/portable/oxk_client_api.h"
#include "crypto/portable/result_lists.h"
#include "dsutil/error.h"
#include "dsutil/scope_exit.h"
#include "platform/ovp/addresses.h"

namespace vtx {
namespace {

constexpr uint32_t kHour = 60 * 60;
constexpr uint32_t kDay = 24 * kHour;
constexpr size_t kTimeTextSize = 256;

// A period of validity, and how many seconds before its end that end needs attention.
struct Validity {
  int32_t (oxk::ITlsInfo::*query)(uint32_t* start, uint32_t* end);
  const char* startName;
  const char* endName;
  uint32_t notice;
  bool optional;
};

constexpr Validity kServerValidities[] = {
    {&oxk::ITlsInfo::getServerCAValidity, "WRQCA validity start", "WRQCA validity end", 90 * kDay},
    {&oxk::ITlsInfo::getServerCertificateValidity, "WRQ server certificate validity start",
     "WRQ server certificate validity end", kHour},
    {&oxk::ITlsInfo::getServerMaterialValidity, "WRQ server BA material validity start",
     "WRQ server BA material validity end", kHour},
};

constexpr Validity kTreeValidities[] = {
    {&oxk::ITlsInfo::getCRLValidity, "CRL validity start", "CRL validity end", 12 * kHour, true},
    {&oxk::ITlsInfo::getCACertificateValidity, "RCTCA certificate validity start",
     "RCTCA certificate validity end", 90 * kDay},
};

int32_t appendTime(PairList& facts, const char* name, std::time_t time, bool valid) {
  std::array<char, kTimeTextSize> text{};
  if (ctime_r(&time, text.data()) == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  text[std::string_view{text.data()}.size() - 1] = '\0';  // the newline
  return appendPair(facts, valid ? OXK_STATUS_VALID : OXK_STATUS_ATTENTION, name, text.data());
}

int32_t appendValidities(PairList& facts, oxk::ITlsInfo& info, std::span<const Validity> periods) {
  const std::time_t now = std::time(nullptr);
  for (const Validity& period : periods) {
    uint32_t start = 0;
    uint32_t end = 0;
    if (const int32_t error = (info.*period.query)(&start, &end); error != 0) {
      if (period.optional) continue;
      return error;
    }
    VTX_TRY(appendTime(facts, period.startName, start, start <= now));
    VTX_TRY(appendTime(facts, period.endName, end, now + period.notice <= end));
  }
  return 0;
}

int32_t describeServer(PairList& facts, oxk::ITlsInfo& info) {
  bool isCA = false;
  VTX_TRY(info.isCA(&isCA));
  VTX_TRY(appendPair(facts, OXK_STATUS_VALID, "RCTCA", isCA ? "true" : "false"));
  return appendValidities(facts, info, kServerValidities);
}

int32_t describeTree(PairList& facts, oxk::ITlsInfo& info) {
  OVP_AddrBuf_t address{};
  std::array<char, OVP_PRESENTATION_SIZE> text{};
  VTX_TRY(info.getCAAddress(&address));
  VTX_TRY(OVP_SktNetToPresentation(&address, true, text.data(), text.size()));
  VTX_TRY(appendPair(facts, OXK_STATUS_VALID, "RCTCA address", text.data()));
  return appendValidities(facts, info, kTreeValidities);
}

// Runs `query` on the TLS facts of the context's connection, which is held meanwhile.
template <class Query>
int32_t withTlsInfo(ContextHandle context, Query query) {
  oxk::IAuthClient* client = loadedAuthClient();
  oxk::ITlsInfoFactory* factory = loadedTlsInfoFactory();
  if (client == nullptr || factory == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);

  oxk::Connection* connection = client->acquireConnection(context);
  if (connection == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  const ScopeExit release{[&] { client->releaseConnection(connection); }};

  oxk::ITlsInfo* info = factory->getTlsInfo(connection);
  return info == nullptr ? DSMakeError(ERR_SYSTEM_FAILURE) : query(*info);
}

int32_t listFacts(ContextHandle context, const char* mechanism,
                  int32_t (*describe)(PairList&, oxk::ITlsInfo&),
                  IOXKClientAPI::avpair_list** facts) {
  *facts = nullptr;
  if (loadedAuthClient() == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  if (mechanism == nullptr || std::string_view{mechanism} != OXK_MECHANISM_TLS) return 0;

  PairList list;
  VTX_TRY(withTlsInfo(context, [&](oxk::ITlsInfo& info) { return describe(list, info); }));
  *facts = list.release();
  return 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t OXKClientAPI::get_peer_mechanisms(ContextHandle context, string_list** mechanisms) {
  *mechanisms = nullptr;
  oxk::IAuthClient* client = loadedAuthClient();
  if (client == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);

  std::set<std::string> names;
  try {
    VTX_TRY(client->getPeerMechanisms(context, names));
  } catch (const std::bad_alloc&) {
    return DSMakeError(ERR_INSUFFICIENT_MEMORY);
  }

  NameList list;
  for (const std::string& name : names) VTX_TRY(prependName(list, name.c_str()));
  *mechanisms = list.release();
  return 0;
}

void OXKClientAPI::free_string_list(string_list* list) { FreeList{}(list); }

int32_t OXKClientAPI::get_server_info(ContextHandle context, const char* mechanism,
                                      avpair_list** facts) {
  return listFacts(context, mechanism, describeServer, facts);
}

int32_t OXKClientAPI::get_tree_info(ContextHandle context, const char* mechanism,
                                    avpair_list** facts) {
  return listFacts(context, mechanism, describeTree, facts);
}

void OXKClientAPI::free_avpair_list(avpair_list* list) { FreeList{}(list); }

int32_t OXKClientAPI::is_oxk_enabled(ContextHandle context, const OVP_AddrBuf_t* address,
                                     bool* enabled) {
  return withTlsInfo(context, [&](oxk::ITlsInfo& info) {
    return info.isEnabled(address, enabled) == 0 ? 0 : DSMakeError(ERR_SYSTEM_FAILURE);
  });
}
