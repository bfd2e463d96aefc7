// A name server's reply, as the lookups of hosts, services, name servers and reverse names read
// it, and through the cursor calls that take a reply in TCP form record by record.
#include <cstdint>
#include <cstring>
#include <memory>

#include "comm/discovery/dns/answers.h"
#include "comm/discovery/dns/cursor.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"

namespace {

// The names that the seeds ask about.
constexpr const char* kHost = "vtx.example.com.";
constexpr const char* kService = "_krtl._tcp.example.com.";
constexpr const char* kDomain = "example.com.";
constexpr const char* kReverseName = "1.0.0.127.in-addr.arpa.";

using vtx::fuzz::require;

bool terminatedWithin(const char* text, size_t size) {
  return std::memchr(text, 0, size) != nullptr;
}

// Whether each label of a decoded name, counted without its escapes, has at most 63 bytes.
bool labelsFit(const char* text) {
  constexpr size_t kMaxLabelLength = 63;
  size_t label = 0;
  for (; *text != '\0' && label <= kMaxLabelLength; ++text) {
    if (*text == '.') {
      label = 0;
      continue;
    }
    if (*text == '\\' && text[1] != '\0') ++text;
    ++label;
  }
  return label <= kMaxLabelLength;
}

// A decoded name that is sound.
bool soundName(const char* text, size_t size) {
  return terminatedWithin(text, size) && labelsFit(text);
}

void lookUpHost(vtx::ByteView message) {
  vtx::Vector<IAddress> addresses;
  if (vtx::extractHostAddresses(message, kHost, addresses) != 0) return;
  for (const IAddress& address : addresses) {
    require(address.length == vtx::kIPv4Length || address.length == vtx::kIPv6Length);
  }
}

void lookUpTargets(vtx::ByteView message, uint16_t type, const char* name) {
  vtx::Vector<vtx::ServiceTarget> targets;
  vtx::Vector<IAddress> addresses;
  if (vtx::extractTargetAddresses(message, type, name, targets, addresses) != 0) return;
  for (const vtx::ServiceTarget& target : targets) {
    require(soundName(target.host.data(), target.host.size()));
  }
  for (const IAddress& address : addresses) {
    require(address.length == vtx::kIPv4Length || address.length == vtx::kIPv6Length);
  }
}

void lookUpName(vtx::ByteView message) {
  Referral* names = nullptr;
  static_cast<void>(vtx::extractHostNames(message, kReverseName, &names));
  DMFree(names);
}

// Every record through the C cursor, into a name buffer of exactly the documented size.
void walkRecords(const uint8_t* data, size_t size) {
  if (size > UINT16_MAX) return;
  const auto reply = std::make_unique<uint8_t[]>(vtx::kDnsLengthSize + size);
  StuffHiLo16(reply.get(), static_cast<uint16_t>(size));
  std::memcpy(reply.get() + vtx::kDnsLengthSize, data, size);
  const uint8_t* message = reply.get() + vtx::kDnsLengthSize;

  const uint8_t* cursor = nullptr;
  const uint8_t* limit = nullptr;
  if (WSkipToRRs(reply.get(), &cursor, &limit) != 0) return;
  require(cursor >= message && limit == message + size && cursor <= limit);

  const auto name = std::make_unique<char[]>(sizeof(vtx::DnsName));
  const uint8_t* question = message + sizeof(uint16_t) * 6;
  uint16_t questionType = 0;
  uint16_t questionClass = 0;
  if (WGetDNSQuestion(&question, limit, message, name.get(), &questionType, &questionClass) == 0)
    require(question == cursor && soundName(name.get(), sizeof(vtx::DnsName)));

  while (cursor < limit) {
    uint16_t type = 0;
    uint16_t recordClass = 0;
    uint32_t timeToLive = 0;
    uint16_t length = 0;
    const uint8_t* record = nullptr;
    const uint8_t* before = cursor;
    if (WGetRR(&cursor, limit, message, name.get(), &type, &recordClass, &timeToLive, &length,
               &record) != 0) {
      require(cursor == before);
      return;
    }
    require(cursor > before && cursor <= limit);
    // Stepping over the owner's name takes the same bytes as reading it.
    const uint8_t* skipped = before;
    require(WGetRR(&skipped, limit, message, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr) == 0 &&
            skipped == cursor);
    require(soundName(name.get(), sizeof(vtx::DnsName)));
    require(record >= message && record + length <= limit);
    // Data that hold a name, as those of SRV and PTR records do.
    const uint8_t* inside = record;
    if (WGetDomainName(&inside, record + length, message, name.get()) == 0) {
      require(inside <= record + length);
      require(soundName(name.get(), sizeof(vtx::DnsName)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) { return DSUtilInit(nullptr); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vtx::ByteView message{data, size};
  lookUpHost(message);
  lookUpTargets(message, DNS_TYPE_SRV, kService);
  lookUpTargets(message, DNS_TYPE_NS, kDomain);
  lookUpName(message);
  walkRecords(data, size);
  return 0;
}
