#include "tests/support/certificates.h"

#include <atomic>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vtx::test {
namespace {

void require(bool success) {
  if (!success) throw std::runtime_error{"OpenSSL could not make a test certificate"};
}

void addExtension(X509* certificate, int name, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, nullptr, name, value);
  require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1);
  X509_EXTENSION_free(extension);
}

}  // namespace

// Without a usage the certificate is a CA's.
Certificate::Certificate(const std::string& name, const Certificate* issuer, const char* usage,
                         int days)
    : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free),
      certificate_(X509_new(), X509_free),
      issuer_(issuer != nullptr ? std::make_shared<Certificate>(*issuer) : nullptr) {
  static std::atomic<long> serial = 0;
  constexpr int kAgeDays = 365;
  const Certificate& signer = issuer != nullptr ? *issuer : *this;
  X509* fresh = certificate_.get();

  require(key_ && fresh != nullptr);
  X509_set_version(fresh, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(fresh), ++serial);
  X509_time_adj_ex(X509_getm_notBefore(fresh), -kAgeDays, 0, nullptr);
  X509_time_adj_ex(X509_getm_notAfter(fresh), days, 0, nullptr);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(fresh), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(fresh, X509_get_subject_name(signer.certificate_.get()));
  X509_set_pubkey(fresh, key_.get());
  addExtension(fresh, NID_basic_constraints, usage == nullptr ? "critical,CA:TRUE" : "CA:FALSE");
  if (usage != nullptr) addExtension(fresh, NID_ext_key_usage, usage);
  require(X509_sign(fresh, signer.key_.get(), EVP_sha256()) > 0);
}

Certificate Certificate::root(const std::string& name) { return {name, nullptr, nullptr, 365}; }

Certificate Certificate::issueAuthority(const std::string& name) const {
  return {name, this, nullptr, 365};
}

Certificate Certificate::issueServer(const std::string& name, int lifetimeDays) const {
  return {name, this, "serverAuth", lifetimeDays};
}

Certificate Certificate::issueClient(const std::string& name) const {
  return {name, this, "clientAuth", 30};
}

std::string Certificate::pem() const {
  const std::unique_ptr<BIO, decltype(&BIO_free)> memory{BIO_new(BIO_s_mem()), BIO_free};
  require(PEM_write_bio_X509(memory.get(), certificate_.get()) == 1);
  char* text = nullptr;
  const size_t length = BIO_get_mem_data(memory.get(), &text);
  return {text, length};
}

std::shared_ptr<SSL_CTX> Certificate::serverContext(int newestVersion) const {
  std::shared_ptr<SSL_CTX> context{SSL_CTX_new(TLS_server_method()), SSL_CTX_free};
  require(context && SSL_CTX_use_certificate(context.get(), certificate_.get()) == 1 &&
          SSL_CTX_use_PrivateKey(context.get(), key_.get()) == 1);
  for (const Certificate* link = issuer_.get(); link && link->issuer_; link = link->issuer_.get())
    require(SSL_CTX_add1_chain_cert(context.get(), link->certificate_.get()) == 1);
  if (newestVersion != 0) {
    // Versions before 1.2 are only to be had at the lowest level.
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_min_proto_version(context.get(), 0);
    SSL_CTX_set_max_proto_version(context.get(), newestVersion);
  }
  return context;
}

}  // namespace vtx::test
