#include "tests/support/library_fixtures.h"

#include <gmock/gmock.h>

#include "vtx/connect.h"
#include "vtx/library.h"

namespace vtx::test {

void LibraryTest::SetUp() { start(); }
void LibraryTest::TearDown() { stop(); }

void LibraryTest::restart() {
  stop();
  start();
}

void LibraryTest::start() {
  ASSERT_EQ(DDSInit(module()), 0);
  context = newContext();
}

void LibraryTest::stop() const {
  // The stop would free it too, but only after a pause for the contexts that are still in use.
  DDCFreeContext(context);
  DDSExit();
  EXPECT_EQ(liveBlocks(), blocksBefore_) << "blocks are left after the library has stopped";
}

OVP_ModHandle_t* LibraryTest::module() { return ownModule(); }

ContextHandle LibraryTest::newContext() {
  ContextHandle created = VTX_NO_HANDLE;
  EXPECT_EQ(DDCCreateContext(module(), &created), 0);
  return created;
}

int32_t LibraryTest::connect(ContextHandle context, const WrqServer& server,
                             TransportType transport) {
  const Bytes address = server.address(transport);
  return DDCConnectToAddress(context, 0, transport, address.size(), address.data());
}

void LibraryTest::setFlags(uint32_t set, uint32_t clear) const {
  EXPECT_EQ(DDCSetContextFlags(context, set, clear), 0);
}

void LibraryTest::useUnicode(bool unicode) const {
  unicode ? setFlags(CTX_UNICODE) : setFlags(0, CTX_UNICODE);
}

bool LibraryTest::usesUnicode() const { return (DDCContextFlags(context) & CTX_UNICODE) != 0; }

const void* LibraryTest::str(std::u16string_view units) {
  Bytes& string = strings_.emplace_back();
  return (usesUnicode() ? string.text(units) : string.chars(narrow(units)).u8(0)).data();
}

std::u16string LibraryTest::text(const void* string) const {
  if (string == nullptr) return u"(null)";
  if (usesUnicode()) return static_cast<const char16_t*>(string);
  return widen(static_cast<const char*>(string));
}

void ConnectedTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
  ASSERT_EQ(connect(context, server), 0);
  ASSERT_EQ(DDCSetContextEntryID(context, kEntryID), 0);
  server.clear();
}

void ConnectedTest::TearDown() {
  LibraryTest::TearDown();
  EXPECT_THAT(server.violations(), testing::IsEmpty());
  EXPECT_EQ(server.unusedReplies(), 0U);
}

int32_t ConnectedTest::run(const std::function<int32_t()>& call,
                           const std::vector<VerbExchange>& exchanges) {
  server.clear();
  std::vector<Verb> expected;
  for (const VerbExchange& exchange : exchanges) {
    server.queue(VerbReply{exchange.reply, exchange.code});
    expected.push_back(exchange.verb);
  }
  const int32_t result = call();

  EXPECT_EQ(server.verbNumbers(), expected);
  const std::vector<VerbRequest> sent = server.verbs();
  for (size_t i = 0; i < std::min(sent.size(), exchanges.size()); ++i) {
    EXPECT_EQ(sent[i].data, exchanges[i].request) << "request " << i;
    EXPECT_EQ(sent[i].replyRoom, exchanges[i].replyRoom) << "request " << i;
  }
  return result;
}

void ConnectedTest::expectCalls(const std::vector<CallCase>& cases) {
  for (const CallCase& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(DDCSetContextEntryID(context, kEntryID), 0);
    EXPECT_EQ(run(row.call, {{row.verb, row.request, row.replyRoom, row.reply, row.code}}),
              row.result);
  }
}

}  // namespace vtx::test
