// The directory that the benchmarks read: entries of a DN and five short strings, and one stream.
#pragma once

#include <memory>
#include <string>

#include "tests/support/certificates.h"
#include "tests/support/directory/directory.h"

namespace vtx::bench {

// `\T\O=t\OU=gNNNN\CN=userNNNNNN`, a hundred users to each group.
std::u16string userName(uint32_t number);

inline constexpr char kTreeName[] = "\\T";
inline constexpr char kSearchBase[] = "\\T\\O=t";
inline constexpr char kStreamAttribute[] = "Stream";
inline constexpr char kPassword[] = "user-secret";  // that of every user
inline constexpr uint32_t kStreamSize = 64u << 20;

class BenchTree : public test::Directory {
 public:
  // Starts a plain server and one that offers TLS, with the CA below.
  explicit BenchTree(uint32_t users);

  // The entry that holds the stream; a user.
  static std::u16string streamHolder() { return userName(7); }

  const test::Certificate authority = test::Certificate::root("Bench CA");
  test::DirectoryServer& plain;
  test::DirectoryServer& tls;
};

}  // namespace vtx::bench
