#include "comm/discovery/slp/registration.h"

#include "comm/discovery/slp/library.h"
#include "comm/discovery/slp/version.h"
#include "config/parameters.h"
#include "dsutil/host/hooks.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr size_t kMaxUrlSize = 2048;

struct ServiceForm {
  const char* type;
  const char* classID;
  const char* versionAttribute;  // null for none
  bool nameIsHost;
};

constexpr ServiceForm kDirectoryForm{"krtl.zelvor", "000b0278-0000-0000-c000-000000000046",
                                     "vtx version", false};
constexpr ServiceForm kLdapForm{"ldap", "416F7072-C30B-11D3-8A73-00104BE30D1C", "vtx-version",
                                true};
constexpr ServiceForm kBinderyForm{"bindery.zelvor", "000b0004-0000-0000-c000-000000000046",
                                   nullptr, false};

// Opened by the first registration and never closed. Guarded by slpLock.
SLPHandle registrationHandle = nullptr;

const ServiceForm& formOf(ServiceKind kind) {
  if (kind == SERVICE_DIRECTORY) return kDirectoryForm;
  return kind == SERVICE_BINDERY ? kBinderyForm : kLdapForm;
}

void putAddresses(SlpText& text, int32_t count, const TransportType* types,
                  const SLPSocketAddress* addresses) {
  std::string_view separator;
  for (int32_t index = 0; index < count; ++index) {
    std::array<char, kMaxSvcaddrSize> value{};
    FormSvcaddr(value.data(), types[index], &addresses[index]);
    if (value[0] != '\0') text.put(std::exchange(separator, ",")).put(value.data());
  }
}

void putDescription(SlpText& text, const ServiceForm& form, const char* name) {
  text.put(",(svcid-ws=").put(form.classID).put("),(version-ws=").number(DSVersion()).put("-0)");
  if (form.versionAttribute != nullptr)
    text.put(",(").put(form.versionAttribute).put("=").number(DSVersion()).put(")");
  text.put(",(host-ws=").escaped(form.nameIsHost ? name : "0").put("),(enabled-ws=TRUE)");
}

int32_t checkMemory(const SlpText& text) {
  if (text.error() != 0) trace(TAG_SAPM, "Error in allocating memory");
  return text.error();
}

// The cookie is null when deregistering.
void report(SLPHandle /*handle*/, SLPError error, void* cookie) {
  if (error != SLP_OK)
    trace(TAG_SAPM, "SLP %s returned error %d", cookie ? "Register" : "DeRegister", error);
}

int32_t openRegistrationHandle(const SlpLibrary& slp) {
  if (registrationHandle != nullptr) return 0;
  SLPHandle handle = nullptr;
  const SLPError error = slp.openHandle(&handle);
  if (error == SLP_OK) {
    registrationHandle = handle;
  } else {
    trace(TAG_SAPM, "SLP Open returned error %d", error);
  }
  return SLPv2ToDSError(error);
}

int32_t conclude(const char* action, const char* url, SLPError result) {
  const int32_t error = SLPv2ToDSError(result);
  if (error != 0)
    trace(TAG_SAPM, "SLP %s url %s failed %E (SLPError: %d)", action, url, error, result);
  return error;
}

}  // namespace

uint16_t registrationSeconds() {
  const int32_t seconds = param::kAdvertiseLifeTime.read().value_or(kDefaultRegistrationSeconds);
  return static_cast<uint16_t>(std::clamp(seconds, 1, UINT16_MAX));
}

}  // namespace vtx

using namespace vtx;

int32_t AdvertiseThruSLP(int32_t registering, int32_t addressCount, ServiceKind kind,
                         const char* name, const TransportType* types,
                         const SLPSocketAddress* addresses) {
  const ServiceForm& form = formOf(kind);
  std::array<char, kMaxUrlSize> url;
  if (!joinText(url, {"service:", form.type, ":///", name}))
    return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  SlpText attributes;
  if (registering != 0) {
    attributes.put("(svcname-ws=").escaped(name).put("),(svcaddr-ws=");
    putAddresses(attributes, addressCount, types, addresses);
    putDescription(attributes.put(")"), form, name);
    VTX_TRY(checkMemory(attributes));
  }

  const int32_t seconds = registrationSeconds();
  const auto advertiseWith = [&](auto version) {
    return version(registering != 0, url.data(), seconds, attributes.text(), form.type);
  };
  const Lock lock{rnrLock};
  const int32_t error = tryVersion1([&] { return advertiseWith(AdvertiseThruSLPv1); });
  return error == ERR_NOT_IMPLEMENTED ? advertiseWith(AdvertiseThruSLPv2) : error;
}

int32_t AdvertiseThruSLPv1(bool /*registering*/, const char* /*url*/, int32_t /*seconds*/,
                           const char* /*attributes*/, const char* /*serviceType*/) {
  return DSMakeError(ERR_NOT_IMPLEMENTED);
}

int32_t AdvertiseThruSLPv2(bool registering, const char* url, int32_t seconds,
                           const char* attributes, const char* serviceType) {
  const SlpLibrary* slp = slpLibrary();
  if (slp == nullptr) return DSMakeError(ERR_NOT_IMPLEMENTED);
  const Lock lock{slpLock};
  VTX_TRY(openRegistrationHandle(*slp));
  if (!registering)
    return conclude("Deregister", url, slp->dereg(registrationHandle, url, report, nullptr));

  SlpText scoped;
  VTX_TRY(checkMemory(scoped.put(attributes).put(",(scope=").put(slp->scopes()).put(")")));
  return conclude("Register", url,
                  slp->reg(registrationHandle, url, static_cast<uint16_t>(seconds), serviceType,
                           scoped.text(), SLP_TRUE, report, reinterpret_cast<void*>(1)));
}
