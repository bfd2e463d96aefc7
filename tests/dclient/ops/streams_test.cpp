/*
 * Runs each test twice against a simulated server that keeps one stream in memory, once with
 * stream verbs and once with raw file functions. In the second case the server refuses version 1
 * of OpenStream, and the client opens with another version and then uses the file functions. Both
 * ways end in the same read and write helpers, which record the size of each piece. Handlers and
 * tests share the contents and pieces under one mutex.
 */
#include <gmock/gmock.h>

#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kStream = 0x51525354;
constexpr uint8_t kReadFile = 72;
constexpr uint8_t kWriteFile = 73;
constexpr uint8_t kCloseFile = 66;

enum class Kind { Verb, File };

// A server with one stream, which it offers in one kind.
class Streams : public ConnectedTest, public testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    ConnectedTest::SetUp();
    // The handlers must be in place before DDCOpenStream below, which they already answer.
    server.otherwise(
        [this](WrqConnection&, const VerbRequest& request) { return serveVerb(request); });
    for (const uint8_t function : {kReadFile, kWriteFile, kCloseFile}) {
      server.otherwiseRaw(function, [this](WrqConnection&, const WrqRequest& request) {
        return serveFile(request);
      });
    }
    ASSERT_EQ(DDCOpenStream(context, "Photo", STREAM_READ_WRITE, nullptr), 0);
  }

  static bool files() { return GetParam() == Kind::File; }

  uint32_t knownSize() const {
    uint32_t size = 0;
    EXPECT_EQ(DDCGetContextStreamSize(context, &size), 0);
    return size;
  }

  // The byte counts of the reads and writes since the last call.
  std::vector<uint32_t> takePieces() {
    const std::lock_guard lock{mutex_};
    return std::exchange(pieces_, {});
  }

  std::atomic<int> closes = 0;

 private:
  VerbReply serveVerb(const VerbRequest& request) {
    Parser fields{request.data};
    const uint32_t version = fields.u32();
    if (request.verb == Verb::OpenStream) {
      if (files() && version == 1) return refusal(ERR_INVALID_API_VERSION);
      EXPECT_EQ(fields.rest(), Bytes{}.words({3, kEntryID}).string(u"Photo"));
      // Held only in this branch, because `read` and `write` lock the mutex themselves and a
      // std::mutex must not be locked twice by one thread.
      const std::lock_guard lock{mutex_};
      // The fill makes the reply one word longer for version 1 and adds nothing for version 0.
      return {Bytes{}.words({kStream, static_cast<uint32_t>(contents_.size())}).fill(4 * version)};
    }
    EXPECT_EQ(fields.raw(8), Bytes{}.words({0, kStream}));
    if (request.verb == Verb::CloseStream) return ++closes, VerbReply{};
    const uint32_t offset = fields.u32();
    fields.u32();
    const uint32_t count = fields.u32();
    if (request.verb == Verb::ReadStream) return {Bytes{}.counted(read(offset, count))};
    write(offset, fields.raw(count));
    return {};
  }

  WrqReply serveFile(const WrqRequest& request) {
    Parser fields{request.payload};
    EXPECT_EQ(fields.raw(7), Bytes(3).u32(kStream));
    if (request.function == kCloseFile) return ++closes, WrqReply{};
    const uint32_t offset = fields.be32();
    const uint32_t count = fields.be16();
    if (request.function == kWriteFile) return write(offset, fields.raw(count)), WrqReply{};
    const Bytes bytes = read(offset, count);
    return {Bytes{}.be16(bytes.size()).raw(bytes)};
  }

  Bytes read(uint32_t offset, uint32_t count) {
    const std::lock_guard lock{mutex_};
    pieces_.push_back(count);
    return contents_.slice(offset, count);
  }

  void write(uint32_t offset, const Bytes& bytes) {
    const std::lock_guard lock{mutex_};
    pieces_.push_back(bytes.size());
    // An empty write sets the length to `offset`. Other writes can only lengthen the stream: 5
    // bytes at 0 leave 100 bytes at 100.
    contents_.resize(bytes.empty() ? offset : std::max(contents_.size(), offset + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), contents_.begin() + offset);
  }

  std::mutex mutex_;
  Bytes contents_;
  std::vector<uint32_t> pieces_;
};

INSTANTIATE_TEST_SUITE_P(, Streams, testing::Values(Kind::Verb, Kind::File), [](const auto& kind) {
  return kind.param == Kind::File ? "File" : "Verb";
});

TEST_P(Streams, RoundTripInSeveralPieces) {
  // From 500, the file functions first go to a multiple of 512: 12 bytes, then 512, then the
  // remaining 476. Verbs move up to 65280 bytes from the same offset, so two full pieces and one
  // byte. Both matchers list three ints, because the conditional needs one type.
  const Bytes data = pattern(files() ? 1000 : 2 * 65280 + 1);
  const auto pieces = files() ? ElementsAre(12, 512, 476) : ElementsAre(65280, 65280, 1);
  uint32_t moved = 0;
  ASSERT_EQ(DDCWriteStream(context, 500, data.size(), data.data(), &moved), 0);
  EXPECT_EQ(moved, data.size());
  EXPECT_EQ(knownSize(), 500 + data.size());
  EXPECT_THAT(takePieces(), pieces);

  Bytes back(data.size());
  ASSERT_EQ(DDCReadStream(context, 500, back.size(), back.data(), nullptr), 0);
  EXPECT_EQ(back, data);
  EXPECT_THAT(takePieces(), pieces);
}

TEST_P(Streams, EndWhereTheyWereCutOff) {
  ASSERT_EQ(DDCWriteStream(context, 0, 100, pattern(100).data(), nullptr), 0);
  ASSERT_EQ(DDCWriteStream(context, 0, 5, pattern(5).data(), nullptr), 0);
  EXPECT_EQ(knownSize(), 100U);
  ASSERT_EQ(DDCWriteStream(context, 10, 0, nullptr, nullptr), 0);
  EXPECT_EQ(knownSize(), 10U);
  takePieces();

  Bytes buffer(100000);
  uint32_t got = 0;
  // With a place for the count, a short read succeeds with the 10 bytes there are. Without one, as
  // in the last call, it gives ERR_END_OF_STREAM.
  EXPECT_EQ(DDCReadStream(context, 0, buffer.size(), buffer.data(), &got), 0);
  EXPECT_EQ(buffer.slice(0, got), pattern(10));
  EXPECT_EQ(takePieces().size(), 1U);
  EXPECT_EQ(DDCReadStream(context, 0, 11, buffer.data(), nullptr), ERR_END_OF_STREAM);
}

TEST_P(Streams, RefuseACountThatIsNotTrueOrNotAskedFor) {
  // The read asks for 4 bytes. A claim of 4 with 3 sent, a claim of 5 with 4 sent and a true 5 are
  // all refused.
  for (const auto& [count, sent] : {std::pair{4, 3}, {5, 4}, {5, 5}}) {
    if (files()) {
      server.replyRaw(kReadFile, Bytes{}.be16(count).fill(sent));
    } else {
      server.queue(VerbReply{.data = Bytes{}.u32(count).fill(sent), .overflows = true});
    }
    Bytes buffer(4);
    uint32_t got = 1;
    EXPECT_EQ(DDCReadStream(context, 0, 4, buffer.data(), &got), ERR_INVALID_RESPONSE)
        << count << " of " << sent;
    EXPECT_EQ(got, 0U);
  }
}

TEST_P(Streams, RefuseARangeThatWrapsAround) {
  uint8_t bytes[2] = {};
  // Two bytes from UINT32_MAX would need an offset beyond 32 bits. A single byte there is a valid
  // range that merely lies past the end.
  EXPECT_EQ(DDCReadStream(context, UINT32_MAX, 2, bytes, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(DDCWriteStream(context, UINT32_MAX, 2, bytes, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(DDCReadStream(context, UINT32_MAX, 1, bytes, nullptr), ERR_END_OF_STREAM);
}

TEST_P(Streams, AreClosedByTheNextOpenAndOnlyOnce) {
  ASSERT_EQ(DDCWriteStream(context, 0, 3, "abc", nullptr), 0);
  uint32_t size = 0;
  // The bad mode is found before the old stream is closed, so that stream stays open until the
  // next valid open closes it.
  EXPECT_EQ(DDCOpenStream(context, "Photo", 4, &size), ERR_INVALID_PARAMETER);
  EXPECT_EQ(closes, 0);
  ASSERT_EQ(DDCOpenStream(context, "Photo", STREAM_READ_WRITE, &size), 0);
  EXPECT_EQ(size, 3U);
  EXPECT_EQ(closes, 1);

  EXPECT_EQ(DDCCloseStream(context), 0);
  EXPECT_EQ(DDCCloseStream(context), VTX_NO_OPEN_STREAM);
  EXPECT_EQ(DDCWriteStream(context, 0, 3, "abc", nullptr), VTX_NO_OPEN_STREAM);
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace vtx::test
