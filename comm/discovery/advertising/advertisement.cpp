#include "comm/discovery/advertising/advertisement.h"

#include "comm/discovery/advertising/settings.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

ByteView bytesOf(const Owned<Referral>& referral) {
  return byteView(referral.get(), SizeOfReferral(referral.get()));
}

bool samePartition(const Service& a, const Service& b) {
  return sameName(textView(a.name.get()), textView(b.name.get())) &&
         sameBytes(bytesOf(a.referral), bytesOf(b.referral));
}

int32_t addCopy(Vector<Service>& services, ServiceKind kind, const Owned<char16_t[]>& name,
                const Owned<Referral>& referral) {
  Service copy{kind, copyText(textView(name.get()))};
  VTX_TRY(allocated(copy.name));
  if (referral) {
    copy.referral = copyBlock(referral.get(), SizeOfReferral(referral.get()));
    VTX_TRY(allocated(copy.referral));
  }
  return services.push(std::move(copy));
}

}  // namespace

int32_t Advertisement::setAddresses(const char16_t* ldapName, Owned<Referral> referral,
                                    bool& changed) {
  if (!referral && !referral_) return 0;
  Owned<char16_t[]> name = copyText(ldapName);
  VTX_TRY(allocated(name));
  VTX_TRY(withdrawServerServices());
  ldapName_ = std::move(name);
  referral_ = std::move(referral);
  changed = true;
  return 0;
}

int32_t Advertisement::setBindery(bool on, bool& changed) {
  if (on == bindery_) return 0;
  VTX_TRY(withdrawServerServices());
  bindery_ = on;
  changed = true;
  return 0;
}

int32_t Advertisement::setServerName(std::u16string_view name, bool& changed) {
  if (name == textView(serverName_.get())) return 0;
  Owned<char16_t[]> copy = copyText(name);
  VTX_TRY(allocated(copy));
  VTX_TRY(withdrawServerServices());
  serverName_ = std::move(copy);
  changed = true;
  return 0;
}

int32_t Advertisement::setPartitions(Vector<Service> partitions, bool& changed) {
  if (std::is_permutation(partitions.begin(), partitions.end(), partitions_.begin(),
                          partitions_.end(), samePartition))
    return 0;
  VTX_TRY(withdrawPartitions());
  partitions_ = std::move(partitions);
  changed = true;
  return 0;
}

int32_t Advertisement::announce(Vector<Service>& services) {
  VTX_TRY(copyServerServices(services));
  for (const Service& partition : partitions_)
    VTX_TRY(addCopy(services, partition.kind, partition.name, partition.referral));
  serverAnnounced_ = partitionsAnnounced_ = true;
  return 0;
}

void Advertisement::withdrawEverything() {
  serverAnnounced_ = partitionsAnnounced_ = true;
  withdrawServerServices();
  withdrawPartitions();
  for (Service& service : withdrawals_) service.attemptsLeft = 1;
}

int32_t Advertisement::copyServerServices(Vector<Service>& services) const {
  if (DoLDAP != 0 && !textView(ldapName_.get()).empty())
    VTX_TRY(addCopy(services, SERVICE_LDAP, ldapName_, referral_));
  return bindery_ ? addCopy(services, SERVICE_BINDERY, serverName_, referral_) : 0;
}

int32_t Advertisement::withdrawServerServices() {
  if (!serverAnnounced_) return 0;
  Vector<Service> services;
  VTX_TRY(copyServerServices(services));
  VTX_TRY(withdraw(services));
  serverAnnounced_ = false;
  return 0;
}

int32_t Advertisement::withdrawPartitions() {
  if (partitionsAnnounced_) VTX_TRY(withdraw(partitions_));
  partitionsAnnounced_ = false;
  return 0;
}

// Takes all of the services or none.
int32_t Advertisement::withdraw(Vector<Service>& services) {
  VTX_TRY(withdrawals_.reserve(withdrawals_.size() + services.size()));
  for (Service& service : services) {
    service.attemptsLeft = AdverRetries;
    VTX_TRY(withdrawals_.push(std::move(service)));
  }
  services.clear();
  return 0;
}

}  // namespace vtx
