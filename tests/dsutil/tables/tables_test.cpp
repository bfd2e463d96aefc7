#include <gtest/gtest.h>

#include "dsutil/tables/name_tables.h"
#include "vtx/resolve_flags.h"

namespace vtx::test {
namespace {

TEST(NameTables, HaveTheRowCountsThatHostsRelyOn) {
  EXPECT_EQ(ErrMsgCount, 389U);
  EXPECT_EQ(VerbMsgCount, 130U);
  EXPECT_EQ(BinderyVerbMsgCount, 27U);
  EXPECT_EQ(EventMsgCount, 327U);
}

TEST(NameTables, GiveTheFirstMatchOrNothing) {
  EXPECT_STREQ(errorName(-150), "no alloc space");
  EXPECT_STREQ(errorName(-2), nullptr);
  EXPECT_STREQ(eventName(286), "login_ex");
  EXPECT_STREQ(eventName(280), nullptr);

  const std::pair<int32_t, const char*> verbs[] = {{1, "DSAResolveName"},
                                                   {130, nullptr},
                                                   {0x170035, "MapNameToId\\MapNameToObject"},
                                                   {0x17004D, nullptr},
                                                   {-97, "TQO Internal Verb"},
                                                   {-5, nullptr}};
  for (const auto& [verb, name] : verbs) EXPECT_STREQ(DSGetVerbDesc(verb), name) << verb;
}

TEST(ReplicaTypes, AreChosenByTheFirstFlagPresent) {
  const std::pair<uint32_t, std::string> cases[] = {
      {0x2, "012"},       {0x4, "01"},  {0x8, "0"},     {0x10000, "014"},
      {0x20000, "01245"}, {0x6, "012"}, {0x20008, "0"}, {0x41, ""}};
  for (const auto& [flags, expected] : cases) {
    std::string accepted;
    for (uint32_t type = 0; type < 40; ++type) {
      if (ReplicaIsAcceptableType(flags, type) != 0) accepted += std::to_string(type);
    }
    EXPECT_EQ(accepted, expected) << flags;
  }
}

}  // namespace
}  // namespace vtx::test
