// Certificates made on the spot, on P-256 keys, and the server's side of TLS.
#pragma once

#include <memory>
#include <string>

#include <openssl/types.h>

namespace vtx::test {

class Certificate {
 public:
  // A self-signed CA.
  static Certificate root(const std::string& name);

  Certificate issueAuthority(const std::string& name) const;

  // A negative lifetime gives a certificate that has expired.
  Certificate issueServer(const std::string& name, int lifetimeDays = 30) const;
  Certificate issueClient(const std::string& name) const;

  std::string pem() const;

  // For a server that shows this certificate and its issuers below the root. `newestVersion` is
  // such as TLS1_2_VERSION, or 0 for the newest there is.
  std::shared_ptr<SSL_CTX> serverContext(int newestVersion = 0) const;

 private:
  Certificate(const std::string& name, const Certificate* issuer, const char* usage, int days);

  std::shared_ptr<EVP_PKEY> key_;
  std::shared_ptr<X509> certificate_;
  std::shared_ptr<const Certificate> issuer_;
};

}  // namespace vtx::test
