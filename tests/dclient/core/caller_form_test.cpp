#include <gmock/gmock.h>

#include "dclient/core/messages/result_area.h"
#include "dclient/core/names/name_cursors.h"
#include "tests/dsutil/names/tuned_bytes.h"
#include "tests/support/library_fixtures.h"
#include "tests/support/locales.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

class CallerNames : public ConnectedTest {
 protected:
  using Written = std::pair<int32_t, Bytes>;
  using Read = std::pair<int32_t, std::u16string>;

  Written put(decltype(DDCWPutString) write, const void* value) const {
    Bytes buffer(5000);
    uint8_t* cursor = buffer.data();
    const int32_t error = write(context, &cursor, cursor + buffer.size(), value);
    return {error, buffer.slice(0, cursor - buffer.data())};
  }

  Written putDN(const void* name) const {
    return put([](auto handle, auto** cursor, auto* limit,
                  auto* value) { return DDCWPutDN(handle, cursor, limit, 0, value); },
               name);
  }

  // The output has exactly the given size, so that an overrun shows.
  Read get(decltype(DDCWGetDN) read, const Bytes& wire, size_t size) const {
    Bytes output(size);
    const uint8_t* cursor = wire.data();
    const int32_t error = read(context, &cursor, cursor + wire.size(), output.data());
    EXPECT_EQ(cursor, wire.data() + (error == 0 ? wire.size() : 0));
    return {error, error == 0 ? text(output.data()) : u""};
  }

  uint32_t maxDNSize(const Bytes& wire) const {
    uint32_t size = 0;
    EXPECT_EQ(DDCWGetDNMaxSize(context, wire.data(), wire.data() + wire.size(), &size), 0);
    return size;
  }

  Read getDN(std::u16string_view sent) const {
    const Bytes wire = Bytes{}.string(sent);
    return get(DDCWGetDN, wire, maxDNSize(wire));
  }

  ScopedLocale locale{"C.ISO-8859-1"};
};

TEST_F(CallerNames, AreRelativeToTheBaseInEitherForm) {
  ASSERT_EQ(DDCSetContextBaseDN(context, ".O=Sales.TREE.", DotDelims), 0);
  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    EXPECT_EQ(putDN(str(u"CN=Zoë")), Written(0, Bytes{}.string(u"\\TREE\\O=Sales\\CN=Zoë")));
    EXPECT_EQ(putDN(nullptr), Written(0, Bytes{}.u32(0)));
    EXPECT_EQ(getDN(u"\\TREE\\O=Sales\\CN=Zoë"), Read(0, u"CN=Zoë"));
    EXPECT_EQ(getDN(u"CN=A.O=Sales"), Read(0, u"CN=A"));
    EXPECT_EQ(getDN(u""), Read(0, u".TREE."));

    EXPECT_EQ(put(DDCWPutRDN, str(u"CN=A\\.B")), Written(0, Bytes{}.string(u"CN=A.B")));
    EXPECT_EQ(get(DDCWGetRDN, Bytes{}.string(u"CN=A.B"), VTX_LOCAL_RDN_SIZE), Read(0, u"CN=A\\.B"));
  }
  EXPECT_EQ(server.rawRequests(kWrqDirectory).size(), 1U) << "the tree name is asked for once";
}

TEST_F(CallerNames, EscapeOrReplaceWhatHasNo8BitForm) {
  const Bytes wire = Bytes{}.string(u"a\u20ACb");
  const auto getString = [](auto handle, auto** cursor, auto* limit, void* out) {
    return DDCWGetString(handle, cursor, limit, 8, out);
  };
  EXPECT_EQ(get(getString, wire, 8), Read(0, u"a'20ACb"));
  EXPECT_EQ(put(DDCWPutString, "a'20ACb"), Written(0, wire));

  setFlags(0, CTX_ESCAPE_UNMAPPABLE);
  EXPECT_EQ(get(getString, wire, 8), Read(0, u"a~b"));
  EXPECT_EQ(getDN(u"\\T\\\u20AC"), Read(0, u"T\\'20AC"));
  ASSERT_EQ(DDCSetContextLocale(context, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(get(getString, wire, 8).first, ERR_NO_CHARACTER_MAPPING);

  const std::string longText(2000, 'x');
  EXPECT_EQ(put(DDCWPutString, longText.c_str()), Written(0, Bytes{}.string(widen(longText))));
}

TEST_F(CallerNames, NeverGrowPastTheirLimits) {
  useUnicode();
  EXPECT_EQ(put(DDCWPutRDN, std::u16string(128, u'x').c_str()).first, 0);
  EXPECT_EQ(put(DDCWPutRDN, std::u16string(129, u'x').c_str()).first, ERR_INVALID_RDN);

  ASSERT_EQ(DDCSetContextBaseDN(context, nullptr, DotDelims), 0);
  const std::u16string dots(100, u'.');
  EXPECT_EQ(put(DDCWPutRDN, std::u16string(100, u'\'').c_str()).first, ERR_INVALID_RDN);
  EXPECT_EQ(get(DDCWGetRDN, Bytes{}.string(u"x" + dots), VTX_RDN_SIZE).first,
            ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(getDN(u"\\T\\x" + dots + u"\\x" + dots).first, ERR_ILLEGAL_DS_NAME);
  EXPECT_EQ(getDN(u"\\T\\x" + dots.substr(50)).first, 0);

  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_EXTENDED, CTXE_TRANSLATE_SCHEMA_NAMES, 0), 0);
  EXPECT_EQ(put(DCWPutAttribute, u"a\\.b"), Written(0, Bytes{}.string(u"a.b")));
  EXPECT_EQ(put(DCWPutAttribute, std::u16string(33, u'x').c_str()).first, ERR_INSUFFICIENT_BUFFER);
}

TEST_F(CallerNames, MayBeTunedOnlyWhereTheContextSaysSo) {
  const Bytes partial = Bytes{}.counted(tunedName(TUNED_PARTIAL, {{u"O=Sales", 5}}));
  const Bytes full = tunedName(TUNED_FULL, {{u"TREE", 0}, {u"O=Sales", 5}});
  useUnicode();
  EXPECT_EQ(putDN(full.data()), Written(0, Bytes{}.counted(full)));
  EXPECT_EQ(get(DDCWGetDN, partial, VTX_TUNED_NAME_SIZE).first, ERR_REMOTE_FAILURE);

  setFlags(CTX_TUNED_NAMES);
  Bytes name(maxDNSize(partial));
  const uint8_t* cursor = partial.data();
  ASSERT_EQ(DDCWGetDN(context, &cursor, cursor + partial.size(), name.data()), 0);
  EXPECT_EQ(name, full);
  EXPECT_EQ(
      get(DDCWGetDN, Bytes{}.counted(full.slice(0, full.size() - 2)), VTX_TUNED_NAME_SIZE).first,
      ERR_ILLEGAL_DS_NAME);

  setFlags(CTX_ESPEC_ON_WIRE);
  EXPECT_EQ(putDN(full.data()).first, ERR_NOT_IMPLEMENTED);
}

TEST_F(CallerNames, MayBeEntrySpecifiersOnEitherSide) {
  const Bytes onWire = Bytes{}.counted(Bytes{}.words({ESPEC_NAME, 0}).string(u"\\T"));
  const ESpec spec{.type = ESPEC_NAME, .named = {nullptr, u"\\T"}};
  setFlags(CTX_ESPEC_ON_WIRE);
  EXPECT_EQ(putDN("T"), Written(0, onWire));
  setFlags(CTX_ESPEC_NAMES);
  EXPECT_EQ(putDN(&spec), Written(0, onWire));
  setFlags(0, CTX_ESPEC_ON_WIRE);
  EXPECT_EQ(putDN(&spec), Written(0, Bytes{}.string(u"\\T")));
}

TEST_F(CallerNames, AreSizedCopiedAndComparedInTheContextsForm) {
  for (const bool unicode : {false, true}) {
    useUnicode(unicode);
    const uint32_t size = unicode ? 8 : 4;
    Bytes copy(size);
    EXPECT_EQ(DDCCstrsize(context, str(u"abc")), size);
    EXPECT_EQ(DDCCunisize(context, str(u"abc")), 8U);
    EXPECT_EQ(DDCCstrcpy(context, copy.data(), size - 1, str(u"abc")), ERR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(DDCCstrcpy(context, copy.data(), 0, str(u"abc")), 0);
    EXPECT_GT(DDCCstrcmp(context, copy.data(), str(u"ABC")), 0);
    EXPECT_EQ(DDCCstricmp(context, copy.data(), str(u"ABC")), 0);
    EXPECT_EQ(DDCCstrincmp(context, copy.data(), str(u"ABX"), 2), 0);
  }
}

TEST_F(CallerNames, AreStoredWholeAtTheTopOfAnAreaOrNotAtAll) {
  const Bytes wire = Bytes{}.string(u"abc");
  alignas(8) uint8_t area[16];
  const auto storeBelow = [&](size_t room) -> ptrdiff_t {
    const uint8_t* cursor = wire.data();
    uint8_t* top = area + room;
    if (DCBufferString(context, &cursor, cursor + wire.size(), area, &top) != 0) return -1;
    EXPECT_EQ(text(top), u"abc");
    return top - area;
  };
  EXPECT_EQ(storeBelow(3), -1) << "a no-map text does not excuse cutting";
  EXPECT_EQ(storeBelow(4), 0);
  EXPECT_EQ(storeBelow(7), 3);
  useUnicode();
  EXPECT_EQ(storeBelow(7), -1);
  EXPECT_EQ(storeBelow(13), 4);
}

TEST_F(CallerNames, ThatDoNotFitLeaveTheReplyInStep) {
  const Bytes wire = Bytes{}.string(u"\\T\\long").align().string(u"abc").align().u32(7);
  uint8_t buffer[4];
  ResultArea area{context, buffer, sizeof buffer};
  Reader reply{wire};
  EXPECT_EQ(area.dn(reply), nullptr);
  EXPECT_EQ(area.string(reply.align()), nullptr);
  EXPECT_EQ(reply.align().u32(), 7U);
  EXPECT_EQ(area.result(reply, ERR_INVALID_RESPONSE), ERR_INSUFFICIENT_BUFFER);
}

// A code page in which the escape unit of these delimiters takes two bytes and the euro sign has
// no form of its own, so that each euro sign in a DN takes six.
class LongLocalNames : public CallerNames {
 protected:
  void SetUp() override {
    CallerNames::SetUp();
    static constexpr DelimiterSet kWideEscape = u"11.\\+=*\uFF3C";
    ASSERT_EQ(DDCSetContextBaseDN(context, nullptr, kWideEscape), 0);
  }

  // "T", two separators, 212 escapes and the padding: 1,275 bytes and the padding's.
  static Bytes longName(size_t padding) {
    const std::u16string euros(106, u'\u20AC');
    return Bytes{}.string(u"\\T\\" + euros + u"\\" + euros + std::u16string(padding, u'x'));
  }

  ScopedLocale wideLocale{"C.EUC-JP"};
};

TEST_F(LongLocalNames, EndAtTheRoomOfAn8BitDN) {
  constexpr uint8_t kUntouched = 0xEE;
  for (const auto& [padding, result] : {std::pair{5, 0}, {6, ERR_INSUFFICIENT_BUFFER}}) {
    const Bytes wire = longName(padding);
    Bytes name(VTX_TUNED_NAME_SIZE, kUntouched);
    const uint8_t* cursor = wire.data();
    EXPECT_EQ(DDCWGetDN(context, &cursor, cursor + wire.size(), name.data()), result) << padding;
    EXPECT_EQ(std::count(name.begin() + VTX_LOCAL_DN_SIZE, name.end(), kUntouched),
              VTX_TUNED_NAME_SIZE - VTX_LOCAL_DN_SIZE)
        << padding;

    std::vector<uint8_t> area(2 * VTX_TUNED_NAME_SIZE);
    uint8_t* top = area.data() + area.size();
    cursor = wire.data();
    EXPECT_EQ(DCBufferDN(context, &cursor, cursor + wire.size(), area.data(), &top), result)
        << padding;
    if (result == 0) {
      EXPECT_EQ(area.data() + area.size() - top, VTX_LOCAL_DN_SIZE);
    }
  }
}

}  // namespace
}  // namespace vtx::test
