#include <gtest/gtest.h>

#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"
#include "dsutil/names/tuned_name.h"
#include "tests/dsutil/names/tuned_bytes.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

constexpr TIMESTAMP kStamps[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};

Bytes string(std::u16string_view text) { return Bytes{}.string(text); }
Bytes record(const Bytes& fields) { return Bytes{}.counted(fields); }
Bytes failure(int32_t error) { return Bytes{}.chars(std::to_string(error)); }

// The n-th RDN has the n-th of kStamps, counting the tree's.
Bytes stampedName(uint16_t type, std::initializer_list<std::u16string_view> rdns) {
  std::vector<StampedRDN> stamped;
  uint32_t seconds = type == TUNED_FULL ? 1 : 2;
  for (const std::u16string_view rdn : rdns) stamped.push_back({std::u16string{rdn}, seconds++});
  return tunedName(type, stamped);
}

// What an exported writer produces at an odd address, or its failure().
template <class Put, class... Arguments>
Bytes written(Put put, Arguments... arguments) {
  Bytes buffer(8192, 0xEE);
  uint8_t* const start = &buffer[1];
  uint8_t* cursor = start;
  const int32_t error = put(&cursor, buffer.data() + buffer.size(), arguments...);
  EXPECT_EQ(cursor == start, error != 0);
  return error != 0 ? failure(error) : Bytes(start, cursor);
}

// Decodes as callers do: asks what is needed, then offers exactly that.
struct Decoded {
  template <class Get, class... Arguments>
  Decoded(const Bytes& wire, Get get, Arguments... arguments) {
    const uint8_t* cursor = wire.data();
    const uint8_t* const limit = cursor + wire.size();
    error = get(&cursor, limit, arguments..., &spec, 0, nullptr, &needed);
    if (error == ERR_INSUFFICIENT_BUFFER) {
      EXPECT_EQ(cursor, wire.data());
      storage.resize(4 + needed);
      error = get(&cursor, limit, arguments..., &spec, needed, storage.data() + 4, nullptr);
      EXPECT_NE(error, ERR_INSUFFICIENT_BUFFER);
    }
    left = limit - cursor;
  }

  ESpec spec{};
  Bytes storage;
  uint32_t needed = 0;
  int32_t error = 0;
  size_t left = 0;
};

TEST(DNString, IsWritten) {
  const std::u16string grows = u"," + std::u16string(128, u'\'') + u",T,";
  const struct {
    const char16_t* tree;
    const char16_t* name;
    const char16_t* delimiters;
    Bytes expected;
  } cases[] = {
      {nullptr, u"", nullptr, Bytes{}.u32(0)},
      {nullptr, u".CN=A.O=B.T.", nullptr, string(u"CN=A.O=B.T.")},
      {nullptr, u".+.", u"01..+=*\\", string(u".")},
      {nullptr, u"\\T\\A", nullptr, string(u"\\T\\A")},
      {nullptr, u",A,T,", LDAPDelims, string(u"\\T\\A")},
      {u"T", u"\\[public]", nullptr, string(u"[Public]")},
      {u"t", u"\\T\\O=B\\CN=A", nullptr, string(u"CN=A.O=B")},
      {u"T", u".T.", nullptr, string(u"[Root]")},
      {u"X", u".A.T.", nullptr, failure(ERR_DIFFERENT_TREE)},
      {nullptr, u"Admin.T.", nullptr, failure(ERR_ILLEGAL_DS_NAME)},
      {nullptr, grows.c_str(), LDAPDelims, failure(ERR_ILLEGAL_DS_NAME)},
      {u"T", u"\\T\\A", u"1", failure(ERR_INVALID_DELIMITERS)},
  };
  for (const auto& [tree, name, delimiters, expected] : cases)
    EXPECT_EQ(written(WPutDNString, tree, name, delimiters), expected) << narrow(name);

  const std::u16string dots = u"\\T\\A" + std::u16string(127, u'.') + u"\\B";
  EXPECT_EQ(written(WPutDNString, u"T", dots.c_str(), nullptr), failure(ERR_ILLEGAL_DS_NAME));
}

TEST(DNString, IsReadIntoAtMost514Bytes) {
  const std::u16string rdn(128, u'A');
  const std::u16string longest = rdn + u"." + rdn.substr(5);
  const std::u16string illegal = u"illegal";
  const struct {
    std::u16string wire;
    const char16_t* tree;
    std::u16string expected;
  } cases[] = {
      {u"", u"T", u""},
      {u"A.B", u"T", u".A.B.T."},
      {u"A.B", nullptr, u".A.B"},
      {u"A.U.", u"T", u".A.U."},
      {u"\\.A\\.", u"T", u".\\.A\\..T."},
      {u"\\U\\A", u"T", u"\\U\\A"},
      {u"[Public]", u"T", u".[Public]."},
      {u"[Root]", u"T", u".T."},
      {u".A", u"T", illegal},
      {longest, u"T", u"." + longest + u".T."},
      {longest, u"TT", illegal},
      {longest + u"AAAA", nullptr, illegal},
      {u"[Self]" + std::u16string(249, u' '), nullptr, illegal},
  };
  for (const auto& [text, tree, expected] : cases) {
    const Bytes wire = Bytes{}.u8(0).string(text);
    const uint8_t* cursor = &wire[1];
    std::u16string out(258, u'#');
    const int32_t error = WGetDNString(&cursor, wire.data() + wire.size(), tree, out.data());
    EXPECT_EQ(out.back(), u'#');
    EXPECT_EQ(narrow(error == ERR_ILLEGAL_DS_NAME ? illegal : out.c_str()), narrow(expected));
    EXPECT_EQ(cursor - wire.data(), error == 0 ? std::ssize(wire) : 1);
  }
}

TEST(TunedName, IsRecognisedAndMeasured) {
  Bytes name = stampedName(TUNED_FULL, {u"TT", u"A"});
  const auto* units = reinterpret_cast<const char16_t*>(name.data());
  EXPECT_EQ(SizeOfDN(units), name.size());
  EXPECT_EQ(tunedNameSize(name.slice(0, name.size() - 1)), kMalformedName);
  EXPECT_EQ(SizeOfDN(u"AB"), 6u);

  const Bytes wire = written(WPutDNString, nullptr, units, nullptr);
  EXPECT_EQ(wire, record(name));
  const uint8_t* cursor = wire.data();
  uint32_t type = 0;
  EXPECT_TRUE(IsWTunedName(&cursor, cursor + wire.size(), &type));
  EXPECT_EQ(type, TUNED_FULL);
  EXPECT_FALSE(IsWTunedName(&cursor, cursor + 7, &type));

  // The type, the word before a time stamp, a terminator.
  for (const size_t offset : {2, 8, 28}) {
    name[offset] ^= 1;
    EXPECT_EQ(SizeOfDN(units), kMalformedName) << offset;
    EXPECT_EQ(written(WPutDNString, nullptr, units, nullptr), failure(ERR_ILLEGAL_DS_NAME));
    name[offset] ^= 1;
  }

  const Bytes huge = stampedName(TUNED_FULL, {std::u16string(1541, u'A')});
  EXPECT_EQ(written(WPutDNString, nullptr, reinterpret_cast<const char16_t*>(huge.data()), nullptr),
            failure(ERR_ILLEGAL_DS_NAME));
}

// A referral to a path below a stamped GUID.
Bytes nestedWire() {
  const Bytes guid = record(Bytes{}.u32(ESPEC_GUID).raw(pattern(16)));
  const Bytes base = record(Bytes{}.u32(ESPEC_STAMPED).raw(guid).words({1, 0}).counted(hex("aa")));
  const Bytes path =
      record(Bytes{}.words({ESPEC_TUNED, 2, 1, 0, 2, 0}).string(DotDelims).align().string(u"A.B"));
  const Bytes relative = record(Bytes{}.u32(ESPEC_RELATIVE).raw(base).align().raw(path));
  return record(
      Bytes{}.words({ESPEC_REFERRAL, 1, 9}).counted(hex("020c7f000001")).align().raw(relative));
}

TEST(ESpec, NestedRecordsAreReadAndWritten) {
  const Decoded decoded{nestedWire(), WGetESpec};
  ASSERT_EQ(decoded.error, 0);
  EXPECT_EQ(decoded.left, 0u);
  const ESpecRelative& relative = decoded.spec.referred.entry->relative;
  EXPECT_EQ(relative.base->stamped.timeStamp->seconds, 1u);
  EXPECT_EQ(relative.path->tuned.timeStamps[1].seconds, 2u);
  EXPECT_EQ(narrow(relative.path->tuned.name), "A.B");
  EXPECT_EQ(written(WPutESpec, &decoded.spec), nestedWire());
}

TEST(ESpec, SendsOnlyDelimitersThatTheNameDoesNotShow) {
  const Bytes wire = record(Bytes{}.words({ESPEC_NAME, 0}).string(u".A.T."));
  const ESpec dotted = especOfName(u".A.T.", TypelessDotDelims);
  EXPECT_EQ(written(WPutESpec, &dotted), wire);
  const Decoded decoded{wire, WGetESpec};
  EXPECT_EQ(decoded.needed, 12u);
  EXPECT_EQ(decoded.spec.named.delimiters, nullptr);

  const ESpec commas = especOfName(u",T,", LDAPDelims);
  EXPECT_EQ(written(WPutESpec, &commas),
            record(Bytes{}.u32(ESPEC_NAME).string(LDAPDelims).align().string(u",T,")));
}

TEST(ESpec, RefusesWhatBreaksTheRules) {
  const ESpec id = especOfEntryID(7);
  const ESpec bare = especOfName(u"A");
  const ESpec relative{.type = ESPEC_RELATIVE, .relative = {&id, &id}};
  const ESpec referred{.type = ESPEC_REFERRAL, .referred = {nullptr, &id}};
  for (const ESpec& spec : {ESpec{.type = 8},
                            {.type = ESPEC_RELATIVE, .relative = {&relative, &id}},
                            {.type = ESPEC_RELATIVE, .relative = {&id, &bare}},
                            {.type = ESPEC_RELATIVE, .relative = {&id, &referred}},
                            {.type = ESPEC_STAMPED, .stamped = {&relative, kStamps}},
                            {.type = ESPEC_TUNED, .tuned = {130, kStamps}},
                            {.type = ESPEC_REFERRAL}})
    EXPECT_EQ(written(WPutESpec, &spec), failure(ERR_INVALID_PARAMETER)) << spec.type;

  for (const Bytes& fields : {Bytes{}.u32(8), Bytes{}.u32(ESPEC_ENTRY_ID),
                              Bytes{}.words({ESPEC_TUNED, 130}).fill(130 * 8 + 8)})
    EXPECT_EQ(Decoded(record(fields).u32(0), WGetESpec).error, ERR_INVALID_REQUEST);
}

TEST(ESpec, NestingIsBounded) {
  Bytes wire = record(Bytes{}.words({ESPEC_ENTRY_ID, 7}));
  const auto wrap = [&] { wire = record(Bytes{}.words({ESPEC_REFERRAL, 0}).raw(wire)); };
  for (int depth = 1; depth < VTX_MAX_ESPEC_DEPTH; ++depth) wrap();
  const Decoded deepest{wire, WGetESpec};
  EXPECT_EQ(written(WPutESpec, &deepest.spec), wire);
  wrap();
  EXPECT_EQ(Decoded(wire, WGetESpec).error, ERR_INVALID_REQUEST);

  const ESpec loop{.type = ESPEC_REFERRAL, .referred = {nullptr, &loop}};
  EXPECT_EQ(written(WPutESpec, &loop), failure(ERR_INVALID_PARAMETER));
  EXPECT_EQ(written(WPutESpecToOldDN, nullptr, &loop), failure(ERR_INVALID_PARAMETER));
  EXPECT_EQ(SetResolvableEspecData(&loop, nullptr, nullptr, nullptr), ERR_INVALID_PARAMETER);
}

TEST(OldESpec, IsWritten) {
  const auto tuned = [](uint32_t count, const char16_t* name) {
    return ESpec{.type = ESPEC_TUNED, .tuned = {count, kStamps, nullptr, name}};
  };
  const ESpec named = especOfName(u".A.T.");
  const struct {
    ESpec spec;
    const char16_t* tree;
    Bytes expected;
  } cases[] = {
      {{}, nullptr, Bytes{}.u32(0)},
      {especOfName(u".+."), nullptr, Bytes{}.u32(0)},
      {{.type = ESPEC_REFERRAL, .referred = {nullptr, &named}}, u"T", string(u"A")},
      {tuned(2, u"\\TT\\A.B"), nullptr, record(stampedName(TUNED_FULL, {u"TT", u"A\\.B"}))},
      {tuned(3, u".A.O=B.T."), u"T", record(stampedName(TUNED_PARTIAL, {u"O=B", u"A"}))},
      {tuned(1, u".T."), u"T", string(u"[Root]")},
      {tuned(1, u".[self]."), u"T", record(Bytes{}.u16(0xFFFF).u16(0).string(u"[Self]"))},
      {tuned(2, u".A.T."), u"X", failure(ERR_DIFFERENT_TREE)},
      {tuned(2, u".A.B.T."), u"T", failure(ERR_INVALID_PARAMETER)},
      {especOfEntryID(7), nullptr, failure(ERR_NAME_TYPE_NOT_SUPPORTED)},
  };
  for (const auto& [spec, tree, expected] : cases)
    EXPECT_EQ(written(WPutESpecToOldDN, tree, &spec), expected);

  const ESpec root = tuned(1, u".T.");
  Bytes buffer(14);
  EXPECT_EQ(WPutESpecToOldTune(&root, u"T", 13, buffer.data()), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WPutESpecToOldTune(&named, u"T", 14, buffer.data()), ERR_INVALID_PARAMETER);
}

TEST(OldESpec, IsRead) {
  const Bytes partial = record(stampedName(TUNED_PARTIAL, {u"O=B", u"CN=A"}));
  const struct {
    Bytes wire;
    const char16_t* tree;
    std::string expected;
  } cases[] = {
      {record(stampedName(TUNED_FULL, {u"T", u"O=B", u"CN=A"})), u"X", ".CN=A.O=B.T. 1 2 3"},
      {partial, u"T", ".CN=A.O=B.T. 0 2 3"},
      {partial, nullptr, ".CN=A.O=B 0 2 3"},
      {record(Bytes{}.u16(0xFFFF).u16(0).string(u"[Self]")), u"T", ".[Self]."},
      {string(u"A.B"), u"T", ".A.B.T."},
  };
  for (const auto& [wire, tree, expected] : cases) {
    const Decoded decoded{wire, WGetESpecFromOldDN, tree};
    ASSERT_EQ(decoded.error, 0) << expected;
    EXPECT_EQ(decoded.left, 0u);
    const char16_t* name = nullptr;
    const TIMESTAMP* stamps = nullptr;
    ASSERT_EQ(SetResolvableEspecData(&decoded.spec, &name, nullptr, &stamps), 0);
    std::string found = narrow(name);
    for (uint32_t i = 0; stamps != nullptr && i < decoded.spec.tuned.count; ++i)
      found += ' ' + std::to_string(stamps[i].seconds);
    EXPECT_EQ(found, expected);
  }

  const Decoded empty{string(u""), WGetESpecFromOldDN, u"T"};
  EXPECT_EQ(empty.spec.type, ESPEC_NONE);
  EXPECT_EQ(empty.left, 0u);
  EXPECT_EQ(Decoded(record(stampedName(2, {u"A"})), WGetESpecFromOldDN, u"T").error,
            ERR_INVALID_REQUEST);
}

// Under the sanitizers this also shows that whatever is accepted is safe to use.
TEST(ESpec, DamagedMessagesAreRefusedOrDecodedWhole) {
  const auto damage = [](const Bytes& whole, auto... how) {
    for (size_t offset = 0; offset < whole.size(); ++offset) {
      EXPECT_EQ(Decoded(whole.slice(0, offset + 1), how...).error == 0, offset + 1 == whole.size());
      for (const uint8_t value : {0, 1, 3, 7, 0x2E, 0x80, 0xFF}) {
        Bytes wire = whole;
        wire[offset] = value;
        const Decoded decoded{wire, how...};
        if (decoded.error != 0) continue;
        written(WPutESpec, &decoded.spec);
        written(WPutESpecToOldDN, u"T", &decoded.spec);
      }
    }
  };
  damage(nestedWire(), WGetESpec);
  damage(record(stampedName(TUNED_PARTIAL, {u"O=B", u"CN=A"})), WGetESpecFromOldDN, u"T");
  damage(string(u"A\\.B.C"), WGetESpecFromOldDN, u"T");
}

TEST(ESpec, GivesCandidatesUnderAFallbackSuffix) {
  const ESpec spec = especOfName(u"\\T\\B\\A");
  DNBuffer out;
  uint32_t state = 0;
  for (const char* expected : {"A.B.C.U.", "A.B", "A.B", ""}) {
    const bool first = state == 0;
    ASSERT_EQ(ConstructNameWithFB(&spec, out.data(), u".C.U.", &state), 0);
    EXPECT_EQ(narrow(out.data()), expected);
    if (!first) ++state;
    ASSERT_NE(state, 0u);
  }
}

}  // namespace
}  // namespace vtx::test
