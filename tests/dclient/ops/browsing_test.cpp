// Lists and reads from end to end, against the in-memory directory.
#include <gmock/gmock.h>

#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

// Lists as a user browses: the name is first split into a base, which becomes the context's entry,
// and a pattern, which then filters the children of that base.
class Browsing : public LibraryTest {
 protected:
  Browsing() { tree.configure(config); }

  // The RDNs that a name as a user writes it lists.
  std::vector<std::string> list(const char16_t* name) {
    // The room depends on the context's form of text. Filling it with 0xEE keeps an unwritten
    // pattern from passing as an empty one.
    Bytes room(usesUnicode() ? VTX_RDN_SIZE : VTX_LOCAL_RDN_SIZE, 0xEE);
    EXPECT_EQ(DDCResolveBaseAndPattern(context, RESOLVE_READABLE, str(name), room.data()), 0);
    pattern = text(room.data());

    const DCListFilter filter{.pattern = room.data()};
    std::vector<std::string> rdns;
    std::array<const void*, 100> buffer{};
    // One call may not return everything, so the loop goes on until a call reports 0 names; the 1
    // only lets it begin.
    for (uint32_t count = 1; count > 0;) {
      EXPECT_EQ(DDCListToBuffer(context, &filter, ENTRY_RDN, sizeof buffer, &buffer, &count), 0);
      // The names are copied at once, because the next call reuses the buffer.
      for (const void* rdn : std::span{buffer}.first(count)) rdns.push_back(narrow(text(rdn)));
    }
    return rdns;
  }

  SampleTree tree;
  std::u16string pattern;
};

TEST_F(Browsing, ANameBecomesABaseAndAPattern) {
  // O=Sales becomes the base itself with the pattern %, while CN=Ann.O=Sales splits into the base
  // O=Sales and the pattern CN=Ann. An escaped dot does not split a name.
  const struct {
    const char16_t* name;
    const char16_t* pattern;
    std::vector<std::string> listed;
  } cases[] = {
      {u"O=Sales", u"%", {"CN=Ann", "CN=Bob", "OU=East", "CN=a\\.b"}},
      {u"CN=B%.O=Sales", u"CN=B%", {"CN=Bob"}},
      {u"CN=Ann.O=Sales", u"CN=Ann", {"CN=Ann"}},
      {u"CN=a\\.b.O=Sales", u"CN=a\\.b", {"CN=a\\.b"}},
      {u".ACME.", u"%", {"O=Servers", "O=Sales", "CN=Admin", "CN=Boss"}},
  };
  tree.add(tree.at(sample::kSales), u"CN=a.b", u"User");
  ASSERT_EQ(DDCSetContextBaseDN(context, ".ACME.", u"11..+=%\\"), 0);
  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    for (const auto& row : cases) {
      SCOPED_TRACE(narrow(row.name));
      EXPECT_EQ(list(row.name), row.listed);
      EXPECT_EQ(pattern, row.pattern);
      // Resolving and listing must leave the context in the form of text that the test has set.
      EXPECT_EQ(usesUnicode(), unicode);
    }
  }
}

TEST_F(Browsing, TheContextKeepsItsFormAfterAFailure) {
  ASSERT_EQ(DDCSetContextBaseDN(context, ".ACME.", TypelessDotDelims), 0);
  std::array<char, VTX_LOCAL_RDN_SIZE> room{};
  EXPECT_EQ(DDCResolveBaseAndPattern(context, RESOLVE_READABLE, "*.Nowhere", room.data()),
            ERR_NO_SUCH_ENTRY);
  EXPECT_EQ(DDCResolveBaseAndPattern(context, RESOLVE_ID_OPTION_1, "Sales", room.data()),
            ERR_INVALID_PARAMETER);
  // Neither failure may disturb the context: its base and its delimiters still serve, and these
  // delimiters have * as the wildcard and give names without their type.
  EXPECT_THAT(list(u"A*.Sales"), testing::ElementsAre("Ann"));
}

TEST_F(Browsing, LongResultsComeInPages) {
  std::vector<std::string> names;
  std::vector<std::u16string> members;
  for (int index = 0; index < 1000; ++index) {
    names.push_back("CN=User " + std::to_string(index));
    members.push_back(tree.add(tree.at(sample::kEve), widen(names.back()), u"User").rdn);
  }
  // The same thousand names serve as children and as values of one attribute, so both the listing
  // and the read need more than one request.
  tree.at(sample::kEve).attributes = {textAttribute(u"Member", members)};
  EXPECT_EQ(list(sample::kEve), names);

  std::vector<std::string> values;
  const auto collect = [](ContextHandle, const DCVALUE* value, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(
        static_cast<const char*>(value->value));
    return 0;
  };
  // No entry is named here: the read uses the one that list() has left in the context. The
  // callback returns 0 to keep the values coming.
  EXPECT_EQ(DDCReadToCB(context, nullptr, INFO_VALUES, 1000, collect, &values), 0);
  EXPECT_EQ(values, names);
  EXPECT_GT(std::ranges::count(tree.gamma.verbsServed(), Verb::List), 1);
  EXPECT_GT(std::ranges::count(tree.gamma.verbsServed(), Verb::Read), 1);
  EXPECT_EQ(tree.gamma.openIterations(), 0U);
}

}  // namespace
}  // namespace vtx::test
