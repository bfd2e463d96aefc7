#include "comm/discovery/dns/answers.h"

#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

// Whether a name is the domain or one below it.
bool liesWithin(std::string_view name, std::string_view domain) {
  while (!sameIgnoringCase(name, domain)) {
    if (name.empty()) return false;
    size_t labelEnd = 0;
    while (labelEnd < name.size() && name[labelEnd] != '.')
      labelEnd += name[labelEnd] == '\\' ? 2 : 1;
    name.remove_prefix(std::min(labelEnd + 1, name.size()));
  }
  return true;
}

// The records of a reply, one after the other.
class Records {
 public:
  explicit Records(ByteView message)
      : message_(message), reader_(message), header_(skipToDnsRecords(reader_)) {}

  // Each steps to the next record; false at the end of the section it names, and after an error.
  bool nextAnswer() { return next(header_.answers); }
  bool nextAnswerOrAuthority() { return next(header_.answers + header_.authorities); }
  bool nextAdditional() {
    return next(header_.answers + header_.authorities + header_.additionals);
  }

  const DnsRecord& record() const { return record_; }
  bool isAbout(std::string_view name) const { return sameIgnoringCase(owner_.data(), name); }
  bool isWithin(std::string_view domain) const { return liesWithin(owner_.data(), domain); }
  bool isAddress() const { return record_.type == DNS_TYPE_A || record_.type == DNS_TYPE_AAAA; }
  bool isInternet() const { return record_.recordClass == DNS_CLASS_INTERNET; }
  int32_t error() const { return reader_.error(); }

 private:
  bool next(uint32_t sectionEnd) {
    if (read_ >= sectionEnd) return false;
    ++read_;
    owner_ = readDnsName(reader_, message_);
    record_ = readDnsRecord(reader_);
    return reader_.ok();
  }

  ByteView message_;
  Reader reader_;
  DnsHeader header_;
  uint32_t read_ = 0;
  DnsName owner_{};
  DnsRecord record_;
};

int32_t addAddress(const DnsRecord& record, Vector<IAddress>& addresses) {
  if (record.data.size() != (record.type == DNS_TYPE_A ? kIPv4Length : kIPv6Length))
    return DSMakeError(ERR_INVALID_REQUEST);
  return addresses.push(InitIAddress(record.data));
}

// A service record gives the target's rank and port before its host; a name-server record only
// the host.
int32_t addTarget(ByteView message, const DnsRecord& record, Vector<ServiceTarget>& targets) {
  Reader data{record.data};
  ServiceTarget target;
  if (record.type == DNS_TYPE_SRV) {
    target.priority = data.be16();
    target.weight = data.be16();
    target.port = data.be16();
  }
  target.host = readDnsName(data, message);
  VTX_TRY(data.error());

  const std::string_view host = target.host.data();
  const auto sameHost = [&](const ServiceTarget& other) {
    return sameIgnoringCase(other.host.data(), host);
  };
  // The root as a target says that the service is not offered.
  if (host.empty() || std::any_of(targets.begin(), targets.end(), sameHost)) return 0;
  return targets.push(target);
}

bool namesTarget(const Records& records, uint16_t type, std::string_view name) {
  if (records.record().type != type) return false;
  return type == DNS_TYPE_SRV ? records.isAbout(name) : records.isWithin(name);
}

}  // namespace

int32_t extractHostAddresses(ByteView message, std::string_view host, Vector<IAddress>& addresses) {
  Records records{message};
  while (records.nextAnswer()) {
    if (records.isAddress() && records.isInternet() && records.isAbout(host))
      VTX_TRY(addAddress(records.record(), addresses));
  }
  return records.error();
}

int32_t extractTargetAddresses(ByteView message, uint16_t type, std::string_view name,
                               Vector<ServiceTarget>& targets, Vector<IAddress>& addresses) {
  Records records{message};
  while (records.nextAnswerOrAuthority()) {
    if (namesTarget(records, type, name)) VTX_TRY(addTarget(message, records.record(), targets));
  }
  while (records.nextAdditional()) {
    for (ServiceTarget& target : targets) {
      if (!records.isAddress() || !records.isAbout(target.host.data())) continue;
      VTX_TRY(addAddress(records.record(), addresses));
      target.describe(addresses.back());
      target.hasAddress = true;
    }
  }
  return records.error();
}

int32_t extractHostNames(ByteView message, std::string_view reverseName, Referral** names) {
  Records records{message};
  while (records.nextAnswer()) {
    const bool holdsName = records.record().type == DNS_TYPE_PTR || records.isAddress();
    if (!holdsName || !records.isInternet() || !records.isAbout(reverseName)) continue;

    Reader data{records.record().data};
    const DnsName name = readDnsName(data, message);
    VTX_TRY(data.error());
    const uint32_t size = size32(std::string_view{name.data()}) + 1;
    if (AddressIsInReferral(TRANSPORT_NAME, size, name.data(), *names) != 0) break;
    VTX_TRY(AddAddressToReferral(names, TRANSPORT_NAME, size, name.data()));
  }
  return records.error();
}

}  // namespace vtx
