#pragma once

#include "tests/support/directory/login.h"
#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {

// The library and the sample tree, whose servers ask for signed packets unless told otherwise.
class DirectoryLoginTest : public LibraryTest {
 protected:
  static constexpr char kNobody[] = "";

  explicit DirectoryLoginTest(const WrqOptions& options = {.negotiationFlags = kWrqSigning})
      : tree{{.wrq = options}} {
    tree.configure(config);
    tree.on(kWhoAmI, [](VerbCall& call) {
      call.reply.chars(narrow(call.connection.state<Client>().name));
      if (call.connection.signs()) call.reply.chars(" signed");
      if (call.connection.tls()) call.reply.chars(" tls");
    });
  }

  void TearDown() override {
    LibraryTest::TearDown();
    for (const DirectoryServer& server : tree.servers()) {
      EXPECT_THAT(server.violations(), testing::IsEmpty());
    }
  }

  // For a context with 8-bit strings.
  static int32_t resolve(ContextHandle handle, std::u16string_view name) {
    return DDCResolveName(handle, RESOLVE_MASTER, narrow(name).c_str());
  }

  int32_t logIn(std::u16string_view name, const char* password) const {
    const int32_t error = resolve(context, name);
    return error != 0 ? error : DDCLogin(context, password);
  }

  // Gives `context` a user's identity without the cost of a password, on the user's server.
  KeyPair become(const char16_t* name) {
    auto locked = tree.lock();
    const KeyPair keys = giveKeyPair(tree, tree.at(name));
    locked.unlock();
    IdentityHandle identity = VTX_NO_HANDLE;
    EXPECT_EQ(DDCAddIdentity(module(), name, 0, UINT32_MAX, keys.publicKey.data(),
                             keys.privateKey.data(), &identity),
              0);
    EXPECT_EQ(DDCSetContextIdentity(context, identity), 0);
    NCCloseIdentity(identity);
    EXPECT_EQ(resolve(context, name), 0);
    return keys;
  }

  void setAccount(const char16_t* name, bool Account::*mark) {
    const auto locked = tree.lock();
    tree.at(name).state<Account>().*mark = true;
  }

  // Whom the server takes a context's requests to come from, and how they arrive.
  static std::string whoAmI(ContextHandle handle) {
    std::array<char, 100> reply;
    uint32_t length = 0;
    const int32_t error =
        DDCRequest(handle, number(kWhoAmI), 0, nullptr, reply.size(), &length, reply.data());
    return error != 0 ? "error " + std::to_string(error) : std::string{reply.data(), length};
  }
  static std::string signedBy(std::u16string_view name) { return narrow(name) + " signed"; }

  size_t timesServed(Verb verb) {
    size_t count = 0;
    for (const DirectoryServer& server : tree.servers())
      count += std::ranges::count(server.verbsServed(), verb);
    return count;
  }

  void setSecurity(uint32_t set, uint32_t clear = 0) const {
    ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_SECURITY, set, clear), 0);
  }

  SampleTree tree;

 private:
  static constexpr Verb kWhoAmI = Verb::CheckLoginRestrictions;
};

}  // namespace vtx::test
