/*
 * Counts the certificates that SSL_CTX_use_KMO takes from a cache file into OpenSSL's trust store.
 * Each row of a table is written to a file in a temporary folder and loaded into a new context, so
 * that no row sees what an earlier one added. The names asked for stay the same throughout, and
 * the contents of the file vary around them.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "platform/rutel/rutel.h"
#include "tests/support/certificates.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

// How many certificates a cache file yields for one server.
int trustedFrom(const std::string& path) {
  const std::shared_ptr<SSL_CTX> context{SSL_CTX_new(TLS_client_method()), SSL_CTX_free};
  const bool loaded =
      SSL_CTX_use_KMO(context.get(), u"My Cert", u"sérveur𝟙.acme", u"TREE", path.c_str(), 0) != 0;
  const int count =
      sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context.get())));
  // The result and the store must agree: success means that at least one certificate was added.
  EXPECT_EQ(loaded, count > 0);
  return count;
}

TEST(CertificateCache, TrustsOnlyWhatComesDirectlyAfterTheThreeNames) {
  const std::string label = "TREE\tsérveur𝟙.acme\tMy Cert\n";
  const std::string foreign = "TREE\tother.acme\tMy Cert\n";
  const std::string first = Certificate::root("first").pem();
  const std::string second = Certificate::root("second").pem();
  // A certificate that stops before its END line, so that a reader which runs on meets the next
  // label or certificate first.
  const std::string unended = first.substr(0, first.find("-----END"));

  // In the first row only `second` stands right after the wanted label. One `first` follows a
  // foreign label and the other follows a certificate, hence 1.
  const std::tuple<const char*, std::string, int> cases[] = {
      {"among others", "# note\n" + foreign + first + "\n" + label + second + first, 1},
      {"two", label + first + label + second, 2},
      {"case and CR", "tree\tSéRVEUR𝟙.Acme\tmy cert\r\n" + first, 1},
      {"no final newline", label + first.substr(0, first.size() - 1), 1},
      {"empty", "", 0},
      {"no label", first, 0},
      {"another server", foreign + first, 0},
      {"another tree", "TREE2\tsérveur𝟙.acme\tMy Cert\n" + first, 0},
      {"a shorter name", "TREE\tsérveur𝟙.acme\tMy Cer\n" + first, 0},
      {"a fourth field", "TREE\tsérveur𝟙.acme\tMy Cert\t\n" + first, 0},
      {"not UTF-8", "TREE\ts\xE9rveur𝟙.acme\tMy Cert\n" + first, 0},
      {"the end of a line", std::string(70'000, 'x') + label + first, 0},
      {"a label without a certificate", label + foreign + first, 0},
      {"cut off before another's", label + unended + foreign + second, 0},
      {"damaged before a good one", label + unended + label + second, 1},
  };
  const TempDir folder;
  for (const auto& [name, contents, trusted] : cases)
    EXPECT_EQ(trustedFrom(folder.write("cache", contents)), trusted) << name;

  // A folder cannot be read as a file, and /dev/zero never ends, so the load must give up on it by
  // itself.
  for (const std::string& path : {folder / "missing", folder.path(), std::string{"/dev/zero"}})
    EXPECT_EQ(trustedFrom(path), 0) << path;
}

}  // namespace
}  // namespace vtx::test
