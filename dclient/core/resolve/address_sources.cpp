/*
 * Asks three sources for server addresses, each through a function of the same shape: the open
 * connections, a hook that the host may install, and service discovery. DCGetStartingAddresses
 * does the most: it rewrites the pack's name for discovery, converts it to local characters,
 * queries, and then sets the costs of what came back. The hook is the only state that the
 * functions share.
 */
#include "dclient/core/resolve/address_sources.h"

#include <atomic>

#include "comm/connection/costs.h"
#include "comm/discovery/name_services.h"
#include "config/host/error_mapping.h"
#include "dclient/core/names/tuned_names.h"
#include "dclient/core/resolve/address_list.h"
#include "dclient/core/resolve/walk_pack.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"

namespace vtx {
namespace {

constinit std::atomic<GetLastReferralAddrsHook> referralHook = nullptr;

constexpr Conversion kServiceNameConversion{
    .codePage = kDefaultCodePage, .country = kDefaultCountry, .escape = u'^'};

// The pack's name in the notation of service discovery. On the way the pack learns its tree.
int32_t getServiceName(WALKPACK& pack, NameSpan out) {
  // A tuned name passes through `workName`, whose old content is lost, and its tree name always
  // replaces the pack's.
  if (IsTunedName(pack.name, nullptr)) {
    VTX_TRY(TuneToStandardDN(pack.name, pack.workName.units()));
    VTX_TRY(translateDN(pack.workName.units(), nullptr, out, TypelessDotDelims));
    return FullToPartialTune(pack.name, nullptr, pack.treeName.data());
  }
  const char16_t* delimiters = pack.delimitersOf(pack.name);
  VTX_TRY(translateDN(pack.name, delimiters, out, TypelessDotDelims));
  // A tree name that the pack already has is kept here; only an empty one is filled in.
  return pack.treeName[0] != 0 ? 0 : dnToPartialDot(pack.name, delimiters, {}, pack.treeName);
}

}  // namespace

int32_t getOpenAddresses(WALKPACK* /*pack*/, uint32_t bufferSize, uint32_t* count, void* buffer) {
  uint32_t needed = 0;
  return NCGetConnectedAddresses(bufferSize, &needed, count, static_cast<NCADDRESS*>(buffer));
}

int32_t getLastReferralAddresses(WALKPACK* /*pack*/, uint32_t bufferSize, uint32_t* count,
                                 void* buffer) {
  *count = 0;
  // Loaded once, so that a hook removed between the test and the call is not called as null. A
  // thread that has loaded the old hook may still call it after it was replaced.
  const GetLastReferralAddrsHook hook = referralHook;
  return hook != nullptr ? hook(bufferSize, count, buffer) : 0;
}

}  // namespace vtx

using namespace vtx;

int32_t DCSetGetLastReferralAddrs(GetLastReferralAddrsHook hook) {
  referralHook = hook;
  return 0;
}

int32_t DCGetStartingAddresses(WALKPACK* pack, uint32_t bufferSize, uint32_t* count, void* buffer) {
  *count = 0;
  if (pack->name == nullptr) return 0;

  DNBuffer name;
  VTX_TRY(getServiceName(*pack, name));
  std::array<char, VTX_DN_SIZE> localName;
  VTX_TRY(toLocal(kServiceNameConversion, name.data(), localName));

  uint32_t needed = 0;
  VTX_TRY(asDirectoryError(NCGetNameServiceAddresses(NAME_SERVICE_DIRECTORY, localName.data(),
                                                     bufferSize, &needed, count, buffer)));
  // Discovery has filled the front of `buffer` with records, whose tags now get their costs. The
  // order stays as discovery gave it.
  setCosts({static_cast<NCADDRESS*>(buffer), *count});
  return 0;
}
