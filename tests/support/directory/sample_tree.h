// The tree that the end-to-end tests and the demo share.
//
//   \ACME                a partition on alpha
//     O=Servers          CN=Alpha, CN=Beta, CN=Gamma
//     CN=Admin
//     CN=Boss            an alias of Ann
//     O=Sales            a partition on beta (its master) and gamma
//       CN=Ann, CN=Bob
//       OU=East          a partition on gamma
//         CN=Eve
//
// The users have a "Surname", a "Title" and a "Room". The password of each is its first name in
// lower case followed by "-secret".
#pragma once

#include "tests/support/directory/directory.h"
#include "tests/support/test_config.h"

namespace vtx::test {

namespace sample {
inline constexpr char16_t kTree[] = u"\\ACME";
inline constexpr char16_t kAdmin[] = u"\\ACME\\CN=Admin";
inline constexpr char16_t kBoss[] = u"\\ACME\\CN=Boss";
inline constexpr char16_t kSales[] = u"\\ACME\\O=Sales";
inline constexpr char16_t kAnn[] = u"\\ACME\\O=Sales\\CN=Ann";
inline constexpr char16_t kBob[] = u"\\ACME\\O=Sales\\CN=Bob";
inline constexpr char16_t kEast[] = u"\\ACME\\O=Sales\\OU=East";
inline constexpr char16_t kEve[] = u"\\ACME\\O=Sales\\OU=East\\CN=Eve";
}  // namespace sample

class SampleTree : public Directory {
 public:
  // The options are those of every server.
  explicit SampleTree(const ServerOptions& options = {});

  // Makes alpha the host's own server, which is where a context without a connection starts.
  void configure(TestConfig& config) const;

  DirectoryServer& alpha;
  DirectoryServer& beta;
  DirectoryServer& gamma;

 private:
  DirectoryServer& startServer(const std::u16string& name, const ServerOptions& options);
  void addUser(const char16_t* name, std::string password, std::u16string surname,
               std::u16string title, uint32_t room);
};

}  // namespace vtx::test
