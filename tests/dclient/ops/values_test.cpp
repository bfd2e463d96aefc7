#include <set>

#include <gmock/gmock.h>

#include "dclient/ops/values/store_value.h"
#include "dclient/ops/values/value_block.h"
#include "dclient/ops/values/write_value.h"
#include "tests/support/library_fixtures.h"
#include "tests/support/locales.h"

namespace vtx::test {
namespace {

// "ab" and \T\O=x, each with its length word. Both need padding after them.
const std::string kText = "06000000 6100 6200 0000";
const std::string kName = "0e000000 5c00 5400 5c00 4f00 3d00 7800 0000";
const std::string kReferral = "01000000 01000000 04000000 7f000001";

struct Sample {
  std::vector<uint32_t> syntaxes;
  const void* value = nullptr;
  std::string wire;
  uint32_t length = 0;
  uint32_t extended = 0;
};

class Values : public LibraryTest {
 protected:
  template <class T>
  const T* keep(T value) {
    const auto kept = std::make_shared<T>(value);
    kept_.push_back(kept);
    return kept.get();
  }

  std::vector<Sample> samples() {
    const void* text = str(u"ab");
    const void* name = str(u"\\T\\O=x");
    const auto* referral = reinterpret_cast<const Referral*>(keep(hex(kReferral))->data());
    const void* replica = keep(DCReplicaPointer{name, 1, 2, 3, referral});
    return {
        {{0, 9}, "xyz", "03000000 78797a", 3},
        {{1}, name, kName},
        {{2, 3, 4, 5, 10, 20}, text, kText},
        {{6, 18},
         keep(DCStringList{2, keep(std::array{text, text})->data()}),
         "1a000000 02000000" + kText + "0000" + kText},
        {{6}, keep(DCStringList{}), "04000000 00000000"},
        {{7}, keep(0x100U), "01000000 01"},
        {{7}, keep(0U), "01000000 00"},
        {{8, 22, 24, 27}, keep(0x01020304U), "04000000 04030201"},
        {{11},
         keep(DCFaxNumber{text, 7, 3, "xyz"}),
         "18000000" + kText + "0000 07000000 03000000 78797a 00"},
        {{12},
         keep(hex("09000000 06000000 020c7f000001"))->data(),
         "0e000000 09000000 06000000 020c7f000001"},
        {{13},
         keep(DCOctetList{2, keep(std::array<DCOctets, 2>{{{1, "x"}, {2, "yz"}}})->data()}),
         "12000000 02000000 01000000 78 000000 02000000 797a"},
        {{14}, keep(DCEmail{7, text}), "10000000 07000000" + kText + "0000"},
        {{15}, keep(DCPath{7, name, text}), "22000000 07000000" + kName + "0000" + kText},
        {{16}, replica, "2c000000" + kName + "0000 01000000 02000000" + kReferral},
        {{16}, replica, "30000000" + kName + "0000 01000000 02000000 03000000" + kReferral, 0, 1},
        {{17}, keep(DCACL{7, text, name}), "24000000" + kText + "0000" + kName + "0000 07000000"},
        {{17}, keep(DCACL{7, nullptr, name}), "1c000000 00000000" + kName + "0000 07000000"},
        {{19}, keep(TIMESTAMP{1, 2, 3}), "08000000 01000000 0200 0300"},
        {{21}, text, "00000000"},
        {{23, 26}, keep(DCBackLink{7, name}), "18000000 07000000" + kName + "0000"},
        {{25}, keep(DCTypedName{1, 2, name}), "1c000000 01000000 02000000" + kName + "0000"},
    };
  }

  void forEachSample(const std::function<void(uint32_t, const Sample&, const Bytes&)>& check) {
    std::set<uint32_t> seen;
    for (const bool unicode : {false, true}) {
      useUnicode(unicode);
      for (const Sample& sample : samples()) {
        for (const uint32_t syntax : sample.syntaxes) {
          SCOPED_TRACE(testing::Message() << "syntax " << syntax << ", UTF-16 " << unicode);
          check(syntax, sample, hex(sample.wire));
          seen.insert(syntax);
        }
      }
    }
    EXPECT_EQ(seen.size(), 28U);
  }

  // Into exactly the room of `out`, which is cut to what was written.
  int32_t put(Bytes& out, uint32_t syntax, const Sample& sample) const {
    uint8_t* cursor = out.data();
    const int32_t result = DCWPutValue(context, sample.extended, &cursor, cursor + out.size(),
                                       syntax, sample.length, sample.value);
    out.resize(static_cast<size_t>(cursor - out.data()));
    return result;
  }
  Bytes encoded(uint32_t syntax, const Sample& sample) const {
    Bytes out(200, 0xEE);
    EXPECT_EQ(put(out, syntax, sample), 0);
    return out;
  }

  // Into `room` bytes. `decoded` gets the value and its length, and tells the form of replicas.
  int32_t store(const Bytes& wire, uint32_t syntax, size_t room, Sample& decoded) {
    area_ = Bytes(room, 0xEE);
    const uint8_t* cursor = wire.data();
    uint8_t* const end = area_.data() + room;
    uint8_t* top = end;
    const int32_t result = WGetAttrValue(context, &cursor, cursor + wire.size(), decoded.extended,
                                         syntax, area_.data(), &top);
    decoded.length = static_cast<uint32_t>(end - top);
    decoded.value = top != end ? top : nullptr;
    return result;
  }

  int32_t get(const Bytes& wire, uint32_t syntax) {
    const uint8_t* cursor = wire.data();
    const uint8_t* end = cursor + wire.size();
    block.reset();
    const int32_t result = DCWGetValue(context, &cursor, end, syntax, &length, OutPointer{block});
    EXPECT_EQ(cursor, result == 0 ? end : wire.data());
    return result;
  }
  template <class T>
  const T& got() const {
    return *static_cast<const T*>(block.get());
  }

  void TearDown() override {
    block.reset();
    LibraryTest::TearDown();
  }

  Owned<void> block;
  uint32_t length = 0;

 private:
  ScopedLocale locale_{"C.ISO-8859-1"};
  std::vector<std::shared_ptr<const void>> kept_;
  Bytes area_;
};

TEST_F(Values, EverySyntaxIsWrittenWholeOrNotAtAll) {
  forEachSample([&](uint32_t syntax, const Sample& sample, const Bytes& wire) {
    EXPECT_EQ(encoded(syntax, sample), wire);
    for (size_t room = 1; room < wire.size(); ++room) {
      Bytes out(room, 0);
      EXPECT_EQ(put(out, syntax, sample), ERR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(out, Bytes{});
    }
  });
}

// The test above vouches for the encoder, so what encodes to the same bytes was decoded right.
TEST_F(Values, EverySyntaxIsStoredInAnyRoomThatHoldsIt) {
  forEachSample([&](uint32_t syntax, Sample sample, const Bytes& wire) {
    bool fitted = false;
    for (size_t room = 1; room < 100; ++room) {
      const int32_t result = store(wire, syntax, room, sample);
      fitted |= result == 0;
      ASSERT_EQ(result, fitted ? 0 : ERR_INSUFFICIENT_BUFFER) << room;
      if (!fitted) continue;
      ASSERT_EQ(encoded(syntax, sample), wire) << room;
    }
    EXPECT_TRUE(fitted);
  });
}

TEST_F(Values, AValueThatIsCutShortIsRefused) {
  forEachSample([&](uint32_t syntax, Sample sample, const Bytes& wire) {
    // The padding that ends some values is left to whoever reads on.
    const bool padded = std::set<uint32_t>{11, 14, 23, 25, 26}.contains(syntax);
    for (size_t size = 1; size < wire.size() - (padded ? 2 : 0); ++size) {
      EXPECT_EQ(store(wire.slice(0, size), syntax, 100, sample), ERR_INVALID_REQUEST) << size;
      EXPECT_NE(get(wire.slice(0, size), syntax), 0) << size;
    }
  });
}

TEST_F(Values, AnEmptyValueIsANullPointer) {
  forEachSample([&](uint32_t syntax, Sample sample, const Bytes& /*wire*/) {
    const Bytes empty = hex("00000000");
    ASSERT_EQ(store(empty, syntax, 7, sample), 0);
    EXPECT_EQ(sample.value, nullptr);
    EXPECT_EQ(encoded(syntax, sample), empty);
    EXPECT_THAT(get(empty, syntax), testing::AnyOf(0, ERR_CANNOT_DECODE));
    EXPECT_EQ(block, nullptr);
  });
}

TEST_F(Values, SizesAndCountsMustAddUp) {
  Sample value;
  EXPECT_EQ(store(hex("04000000 01000000"), SYNTAX_BOOLEAN, 64, value), ERR_INVALID_RESPONSE);
  EXPECT_EQ(store(hex("02000000 0100"), SYNTAX_NUMBER_1, 64, value), ERR_INVALID_RESPONSE);
  EXPECT_EQ(store(hex("04000000 01000000"), SYNTAX_TIME_STAMP, 64, value), ERR_INVALID_RESPONSE);

  const Bytes overflowing = hex("08000000 01000040 00000000");
  EXPECT_EQ(store(overflowing, SYNTAX_OCTET_LIST, 64, value), ERR_INVALID_REQUEST);
  EXPECT_EQ(store(overflowing, SYNTAX_STRING_LIST_1, 64, value), ERR_INVALID_REQUEST);
  EXPECT_EQ(get(overflowing, SYNTAX_STRING_LIST_1), ERR_INVALID_REQUEST);
  EXPECT_EQ(get(hex("fcffffff 01000000"), SYNTAX_NUMBER_1), ERR_INVALID_REQUEST);

  Bytes out(64, 0);
  EXPECT_EQ(put(out, SYNTAX_OCTET_LIST, {.value = keep(DCOctetList{1, nullptr})}),
            ERR_INVALID_PARAMETER);
}

TEST_F(Values, AnUnknownSyntaxIsOnlyStored) {
  Sample value;
  ASSERT_EQ(store(hex("02000000 7879"), 28, 3, value), 0);
  EXPECT_EQ(Bytes(value.value, value.length), hex("7879"));
  EXPECT_EQ(get(hex("02000000 7879"), 28), ERR_CANNOT_DECODE);
  Bytes out(64, 0);
  EXPECT_EQ(put(out, 28, value), ERR_INVALID_PARAMETER);
}

TEST_F(Values, SomeSyntaxesDecodeIntoABlock) {
  forEachSample([&](uint32_t syntax, const Sample& /*sample*/, const Bytes& wire) {
    if (std::set<uint32_t>{0, 9, 12, 13, 16, 17, 21, 23, 26}.contains(syntax)) {
      EXPECT_EQ(get(wire, syntax), ERR_CANNOT_DECODE);
      return;
    }
    {
      const FailingAllocation failing;
      EXPECT_EQ(get(wire, syntax),
                syntax == 25 ? ERR_INSUFFICIENT_MEMORY : ERR_INSUFFICIENT_BUFFER);
    }
    ASSERT_EQ(get(wire, syntax), 0);
    if (usesUnicode() || !std::set<uint32_t>{11, 14, 15}.contains(syntax)) {
      EXPECT_EQ(encoded(syntax, {.value = block.get()}), wire);
    }
  });
}

TEST_F(Values, ABlockGrowsWithTheCallersFormOfItsText) {
  const std::u16string wide(40, u'\u4E00');
  std::u16string escaped;
  for (size_t i = 0; i < wide.size(); ++i) escaped += u"'4E00";

  ASSERT_EQ(get(hex(kText), SYNTAX_STRING_1), 0);
  EXPECT_EQ(length, 6U);
  ASSERT_EQ(get(Bytes{}.string(wide), SYNTAX_STRING_1), 0);
  EXPECT_EQ(text(block.get()), escaped);
  EXPECT_EQ(length, escaped.size() + 1);

  const Bytes list = Bytes{}.u32(2).string(wide).align().string(wide);
  ASSERT_EQ(get(Bytes{}.counted(list), SYNTAX_STRING_LIST_1), 0);
  EXPECT_EQ(text(got<DCStringList>().strings[1]), escaped);

  const Bytes path = Bytes{}.u32(7).string(u"\\T\\O=" + wide).align().string(wide);
  ASSERT_EQ(get(Bytes{}.counted(path), SYNTAX_PATH), 0);
  EXPECT_THAT(narrow(text(got<DCPath>().dn)), testing::EndsWith(narrow(u"O=" + escaped)));
  EXPECT_EQ(static_cast<const char16_t*>(got<DCPath>().string), wide);
}

}  // namespace
}  // namespace vtx::test
