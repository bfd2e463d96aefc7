#include "tests/support/directory/sample_tree.h"

namespace vtx::test {

using namespace sample;

SampleTree::SampleTree(const ServerOptions& options)
    : Directory(u"ACME"),
      alpha(startServer(u"Alpha", options)),
      beta(startServer(u"Beta", options)),
      gamma(startServer(u"Gamma", options)) {
  const auto locked = lock();
  add(kSales, u"Organization");
  addUser(kAdmin, "admin-secret", u"Keeper", u"Administrator", 1);
  addUser(kAnn, "ann-secret", u"Archer", u"Director", 101);
  addUser(kBob, "bob-secret", u"Baker", u"Agent", 102);
  add(kEast, u"Organizational Unit");
  addUser(kEve, "eve-secret", u"Eastman", u"Agent", 201);
  addAlias(kBoss, kAnn);

  addPartition(kTree, {&alpha});
  addPartition(kSales, {&beta, &gamma});
  addPartition(kEast, {&gamma});
}

void SampleTree::configure(TestConfig& config) const {
  config.set("v2k.server.interfaces", "127.0.0.1@" + std::to_string(alpha.port()));
}

DirectoryServer& SampleTree::startServer(const std::u16string& name, const ServerOptions& options) {
  if (servers().empty()) add(u"\\ACME\\O=Servers", u"Organization");
  return addServer(u"\\ACME\\O=Servers\\CN=" + name, options);
}

void SampleTree::addUser(const char16_t* name, std::string password, std::u16string surname,
                         std::u16string title, uint32_t room) {
  Entry& user = add(name, u"User",
                    {textAttribute(u"Surname", {std::move(surname)}),
                     textAttribute(u"Title", {std::move(title)}), numberAttribute(u"Room", room)});
  user.password = std::move(password);
}

}  // namespace vtx::test
