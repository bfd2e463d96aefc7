#include "dclient/ops/servers/trees.h"

#include "comm/discovery/name_services.h"
#include "config/host/error_mapping.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/messages/result_area.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/names/caller_strings.h"
#include "dsutil/host/events.h"
#include "dsutil/output.h"
#include "dsutil/trace/trace.h"
#include "dsutil/wire/referral.h"

using namespace vtx;

namespace {

constexpr size_t kListedNameUnits = 66;

constexpr uint32_t kSuggestionSize = 12;  // beside the referral
constexpr uint32_t kSuggestionFlags = 0x2;

// Hands the names of a listing to a caller's callback, in the context's form.
struct Listing {
  ContextHandle context;
  DCTreeCallback callback;
  void* user;
  int32_t result = 0;

  int32_t deliver(const char* localName) const {
    const void* name = localName;
    std::array<char16_t, kListedNameUnits> units;
    VTX_TRY(withForm(context, [&](const CallerForm& form) {
      if (!form.unicode()) return 0;
      name = units.data();
      return fromLocal(form.stringConversion(), localName, units);
    }));
    return callback(context, name, user);
  }

  // Any other result would stop just one source of names.
  static int32_t onService(const NCNAMESERVICE* service, void* self) {
    auto& listing = *static_cast<Listing*>(self);
    if (listing.result == 0) listing.result = listing.deliver(service->name);
    return listing.result == 0 ? 0 : ERR_CALLBACK_CANCELLED;
  }
};

struct NameCollector {
  ResultArea area;
  uint32_t bytesNeeded = 0;
  uint32_t count = 0;

  static int32_t onName(ContextHandle context, const void* name, void* self) {
    auto& collector = *static_cast<NameCollector*>(self);
    const uint32_t size = DCCstrsize(context, name);
    collector.bytesNeeded += size + uint32_t{sizeof name};

    const bool unicode = hasAny(DCContextFlags(context), CTX_UNICODE);
    ResultArea attempt = collector.area;
    attempt.append(attempt.bytes(byteView(name, size), unicode ? alignof(char16_t) : 1));
    if (attempt.ok()) {
      collector.area = attempt;
      ++collector.count;
    }
    return 0;
  }
};

}  // namespace

int32_t DCListDirectoriesToCB(ContextHandle context, const void* pattern, DCTreeCallback callback,
                              void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const auto* localPattern = static_cast<const char*>(pattern);
  std::array<char, VTX_MAX_TREE_NAME_LENGTH + 1> converted;
  VTX_TRY(withForm(context, [&](const CallerForm& form) {
    if (!form.unicode() || pattern == nullptr) return 0;
    localPattern = converted.data();
    return toLocal(form.stringConversion(), static_cast<const char16_t*>(pattern), converted);
  }));

  Listing listing{context, callback, user};
  const int32_t result = NCGetAvailableNameServicesToCB(NAME_SERVICE_DIRECTORY, localPattern,
                                                        Listing::onService, &listing);
  return listing.result != 0 ? listing.result : asDirectoryError(result);
}

int32_t DCListDirectoriesToBuffer(ContextHandle context, const void* pattern, uint32_t size,
                                  uint32_t* bytesNeeded, uint32_t* count, void* buffer) {
  NameCollector collector{{context, buffer, buffer != nullptr ? size : 0}};
  const int32_t result = DCListDirectoriesToCB(context, pattern, NameCollector::onName, &collector);
  setIfWanted(bytesNeeded, collector.bytesNeeded);
  setIfWanted(count, collector.count);
  return result;
}

int32_t DCSuggestNewTreeName(ContextHandle context, const Referral* source,
                             const Referral* recipient) {
  Request request{context, Verb::ChangeTreeName, kSuggestionSize + SizeOfReferral(source)};
  request.version(2).u32(kSuggestionFlags).referral(source);
  const int32_t result = request.send(kNoReply);

  if (eventWanted(EVENT_LIMBER)) {
    const ReferralAddresses addresses{recipient};
    uint32_t place = 0;
    for (const AddressView& address : addresses) {
      trace(TAG_LMBR, TraceLevel::Detail, "Suggesting to %1x of %1x, [%*.*a]", ++place,
            addresses.count(), address.type, size32(address.bytes), address.bytes.data());
    }
  }
  return result;
}
