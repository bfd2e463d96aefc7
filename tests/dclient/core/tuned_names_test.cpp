#include "dclient/core/names/tuned_names.h"

#include <gtest/gtest.h>

#include "dclient/core/names/caller_form.h"
#include "tests/dsutil/names/tuned_bytes.h"

namespace vtx::test {
namespace {

const Bytes kFull = tunedName(TUNED_FULL, {{u"T=TREE", 1}, {u"O=A\\.B", 2}, {u"CN=C\\\\D", 3}});
const Bytes kPartial = tunedName(TUNED_PARTIAL, {{u"O=A\\.B", 2}, {u"CN=C\\\\D", 3}});
const Bytes kPlain = Bytes{}.u16(0xFFFF).u16(TUNED_PLAIN).string(u"[Root]");
const Bytes kText = Bytes{}.text(u"\\TREE");
constexpr char16_t kSpelled[] = u"\\T=TREE\\O=A.B\\CN=C'\\D";

Bytes contents(const AnyDN& name) { return {name.data(), SizeOfDN(name.data())}; }

TEST(TunedNames, GiveUpTheirTree) {
  AnyDN partial;
  TreeNameBuffer tree;
  ASSERT_EQ(FullToPartialTune(kFull.data(), partial.data(), tree.data()), 0);
  EXPECT_EQ(contents(partial), kPartial);
  EXPECT_EQ(std::u16string{tree.data()}, u"TREE");
  EXPECT_EQ(FullToPartialTune(kFull.data(), nullptr, nullptr), 0);

  for (const Bytes& other : {kPartial, kPlain, kText, tunedName(TUNED_FULL, {}),
                             tunedName(TUNED_FULL, {{std::u16string(33, u'T')}})})
    EXPECT_EQ(FullToPartialTune(other.data(), partial.data(), tree.data()), ERR_INVALID_PARAMETER)
        << other;
}

TEST(TunedNames, AreSpelledOutUpToTheLongestDN) {
  const std::u16string half(127, u'x');
  const std::pair<Bytes, std::optional<std::u16string>> cases[] = {
      {kFull, kSpelled},
      {kPlain, u"[Root]"},
      {tunedName(TUNED_FULL, {}), u"\\"},
      {tunedName(TUNED_FULL, {{half}, {half}}), u"\\" + half + u"\\" + half},
      {tunedName(TUNED_FULL, {{half}, {half + u"x"}}), std::nullopt},
      {tunedName(TUNED_FULL, {{u"bare.dot"}}), std::nullopt},
      {kPartial, std::nullopt},
      {kText, std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    std::vector<char16_t> text(VTX_MAX_DN_LENGTH + 1);
    EXPECT_EQ(TuneToStandardDN(name.data(), text.data()), expected ? 0 : ERR_INVALID_PARAMETER)
        << name;
    EXPECT_TRUE(!expected || text.data() == *expected) << name;
  }
}

TEST(TunedNames, BecomeSpecifiers) {
  Bytes area(3 * 8 + 515);
  ESpec spec{};
  EXPECT_EQ(FullToESpec(kFull.data(), &spec, area.size() - 1, area.data()),
            ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FullToESpec(kPartial.data(), &spec, area.size(), area.data()), ERR_INVALID_PARAMETER);

  ASSERT_EQ(FullToESpec(kFull.data(), &spec, area.size(), area.data()), 0);
  EXPECT_EQ(spec.type, ESPEC_TUNED);
  EXPECT_EQ(Bytes(spec.tuned.timeStamps, spec.tuned.count * 8), Bytes{}.words({1, 0, 2, 0, 3, 0}));
  EXPECT_EQ(std::u16string{spec.tuned.name}, kSpelled);
  EXPECT_EQ(spec.tuned.delimiters, SlashDelims);
}

TEST(TunedNames, MergeInPlace) {
  const StampedRDN renamed{u"O=New", 2};
  const StampedRDN leaf{u"CN=C\\\\D", 3};
  const struct {
    uint32_t keep;
    Bytes current;
    Bytes fetched;
    Bytes merged;  // empty for an error
  } cases[] = {
      {1, kFull, tunedName(TUNED_PARTIAL, {renamed}),
       tunedName(TUNED_FULL, {{u"T=TREE", 1}, renamed, leaf})},
      {1, kFull, tunedName(TUNED_FULL, {{u"T2", 9}, renamed}),
       tunedName(TUNED_FULL, {{u"T2", 9}, renamed, leaf})},
      {0, kFull, tunedName(TUNED_FULL, {{u"T2", 9}}), tunedName(TUNED_FULL, {{u"T2", 9}})},
      {1, kPartial, kFull, kPartial},
      {1, kFull, kPlain, kFull},
      {1, kFull, tunedName(TUNED_PARTIAL, {}), kFull},
      {1, kFull, kText, {}},
      {4, kFull, kPartial, {}},
      {2, kFull, tunedName(TUNED_PARTIAL, std::vector<StampedRDN>(154, {u"x"})), {}},
  };
  for (const auto& [keep, current, fetched, merged] : cases) {
    AnyDN name;
    copyBytes(name.data(), current);
    EXPECT_EQ(MergeTunes(keep, name.data(), fetched.data(), name.data()),
              merged.empty() ? ERR_INVALID_PARAMETER : 0);
    EXPECT_EQ(contents(name), merged.empty() ? current : merged);
  }
}

TEST(TunedNames, AreReadRDNByRDN) {
  Bytes name = kFull;
  const uint8_t* const limit = name.data() + name.size();
  const uint8_t* cursor = &name[8];
  TIMESTAMP created{};
  RDNBuffer rdn;
  ASSERT_EQ(WGetTunedRDN(&cursor, nullptr, name.data(), nullptr, nullptr), 0);
  ASSERT_EQ(WGetTunedRDN(&cursor, limit, name.data(), &created, rdn.data()), 0);
  EXPECT_EQ(created.seconds, 2U);
  EXPECT_EQ(std::u16string{rdn.data()}, u"O=A\\.B");

  EXPECT_EQ(WGetTunedRDN(&cursor, limit - 1, name.data(), &created, rdn.data()),
            ERR_INVALID_REQUEST);
  name[alignUp(cursor - name.data(), 4)] = 1;
  EXPECT_EQ(WGetTunedRDN(&cursor, limit, name.data(), &created, rdn.data()), ERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vtx::test
