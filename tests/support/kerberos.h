// Real GSS-API security contexts from a throw-away Kerberos realm. Link vtx_test_kerberos.
#pragma once

#include <optional>
#include <utility>

#include <gssapi/gssapi.h>

#include "tests/support/bytes.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {

// One end of a security context. It calls GSS-API directly and shares no code with the library.
// A message is the header room, the data and the trailer room.
class SecurityContext {
 public:
  static constexpr size_t kHeaderRoom = 32;
  static constexpr size_t kTrailerRoom = 28;

  struct Unwrapped {
    Bytes data;
    bool confidential;
  };

  explicit SecurityContext(gss_ctx_id_t context) : context_(context) {}
  SecurityContext(SecurityContext&& other) noexcept : context_(other.release()) {}
  ~SecurityContext();

  gss_ctx_id_t get() const { return context_; }
  // For someone who will delete it, such as a connection.
  gss_ctx_id_t release() { return std::exchange(context_, GSS_C_NO_CONTEXT); }

  Bytes wrap(Bytes signOnly, Bytes data, bool confidential) const;
  // Nothing when the message does not verify, or when a room is not filled up with zeros.
  std::optional<Unwrapped> unwrap(Bytes signOnly, const Bytes& message) const;

 private:
  gss_ctx_id_t context_;
};

struct ContextPair {
  SecurityContext initiator;
  SecurityContext acceptor;
};

// A realm with one user, who has a ticket for its one service. The KDC runs on a free loopback port
// and only while the constructor does. The realm is found through the environment, so make it
// before any thread starts. Failures throw std::runtime_error.
class KerberosRealm {
 public:
  KerberosRealm();

  // Both ends of a new context. Neither minds repeated or missing messages.
  ContextPair establish() const;
  // An initiator that has yet to hear from the acceptor.
  SecurityContext begin() const;

 private:
  TempDir folder_;
  ScopedVariable settings_{"KRB5_CONFIG", folder_ / "krb5.conf"};
  ScopedVariable kdcSettings_{"KRB5_KDC_PROFILE", folder_ / "krb5.conf"};
  ScopedVariable tickets_{"KRB5CCNAME", "FILE:" + folder_ / "tickets"};
  ScopedVariable keys_{"KRB5_KTNAME", "FILE:" + folder_ / "keytab"};
  ScopedVariable replayCache_{"KRB5RCACHETYPE", "none"};
};

}  // namespace vtx::test
