// What the server offers, and what it has stopped offering but has yet to withdraw.
#pragma once

#include "comm/discovery/slp/registration.h"

namespace vtx {

// One registration with SLP.
struct Service {
  ServiceKind kind = SERVICE_DIRECTORY;
  Owned<char16_t[]> name;    // a partition's is in the typeless dot notation; may be null
  Owned<Referral> referral;  // may be null
  uint32_t attemptsLeft = 0;
};

// A call that fails changes nothing. A change withdraws what it replaces only if that has been
// announced, because SLP refuses to deregister what it does not know.
class Advertisement {
 public:
  // Each sets `changed` when there is something new to announce.
  [[nodiscard]] int32_t setAddresses(const char16_t* ldapName, Owned<Referral> referral,
                                     bool& changed);
  [[nodiscard]] int32_t setBindery(bool on, bool& changed);
  [[nodiscard]] int32_t setServerName(std::u16string_view name, bool& changed);
  [[nodiscard]] int32_t setPartitions(Vector<Service> partitions, bool& changed);

  // Gives a copy of all that is offered, which from now on counts as announced.
  [[nodiscard]] int32_t announce(Vector<Service>& services);

  // Withdraws all that is offered, announced or not, and leaves every withdrawal one attempt. When
  // memory runs out, the rest is left to expire.
  void withdrawEverything();

  // The calls above only append to it.
  Vector<Service>& withdrawals() { return withdrawals_; }

 private:
  int32_t copyServerServices(Vector<Service>& services) const;
  int32_t withdrawServerServices();
  int32_t withdrawPartitions();
  int32_t withdraw(Vector<Service>& services);

  bool bindery_ = false;
  Owned<char16_t[]> serverName_;
  Owned<char16_t[]> ldapName_;
  Owned<Referral> referral_;
  bool serverAnnounced_ = false;

  Vector<Service> partitions_;
  bool partitionsAnnounced_ = false;

  Vector<Service> withdrawals_;
};

}  // namespace vtx
