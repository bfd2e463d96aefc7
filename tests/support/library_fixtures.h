// Fixtures for tests of the started library.
#pragma once

#include <list>

#include <gtest/gtest.h>

#include "tests/support/allocations.h"
#include "tests/support/environment.h"
#include "tests/support/loopback_config.h"
#include "tests/support/scripted_server.h"
#include "vtx/context.h"

namespace vtx::test {

// The started library and one context without a connection, in the form that contexts begin with.
// Every test also checks that stopping the library leaks nothing.
//
// A fixture's constructor may change `config` and the environment, which the start then sees.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stops and starts the library. `context` is new, and all others are gone.
  void restart();

  static OVP_ModHandle_t* module();
  // One more context, which ends with the library.
  static ContextHandle newContext();
  static int32_t connect(ContextHandle context, const WrqServer& server,
                         TransportType transport = TRANSPORT_TCP);

  // Sets and clears general flags of `context`.
  void setFlags(uint32_t set, uint32_t clear = 0) const;
  void useUnicode(bool unicode = true) const;
  bool usesUnicode() const;

  // To and from the form that `context` has now: UTF-16, or 8-bit text (Latin-1 here). A string
  // lasts as long as the test, and null reads as "(null)".
  const void* str(std::u16string_view units);
  std::u16string text(const void* string) const;

  LoopbackConfig config;
  ContextHandle context = VTX_NO_HANDLE;

 private:
  void start();
  void stop() const;

  std::list<Bytes> strings_;
  ptrdiff_t blocksBefore_ = liveBlocks();
};

// A verb that a call must send, and what the server says to it.
struct VerbExchange {
  Verb verb{};
  Bytes request;
  uint32_t replyRoom = 0;
  Bytes reply;
  int32_t code = 0;
};

// What a call sends to close the iteration `handle` of a paged verb that it leaves early.
inline VerbExchange closing(uint32_t handle, Verb verb) {
  return {Verb::CloseIteration, Bytes{}.words({0, handle, number(verb)})};
}

// A call that sends exactly one verb. The server answers `reply` with the completion `code`, and
// the call must return `result`.
struct CallCase {
  const char* name = "";
  std::function<int32_t()> call;
  Verb verb{};
  Bytes request;
  uint32_t replyRoom = 0;
  Bytes reply;
  int32_t result = 0;
  int32_t code = 0;
};

// The same, with `context` connected to a scripted server and kEntryID as its current entry. Every
// test also checks that the server saw no malformed packet and that no queued reply is left.
class ConnectedTest : public LibraryTest {
 protected:
  static constexpr uint32_t kEntryID = 0x0E0E1D1D;

  explicit ConnectedTest(VerbOptions options = {}, WrqOptions wrqOptions = {})
      : server(std::move(options), std::move(wrqOptions)) {}

  void SetUp() override;
  void TearDown() override;

  // Runs a call that must send exactly these verbs, if any, and returns its result. It starts by
  // clearing the server.
  [[nodiscard]] int32_t run(const std::function<int32_t()>& call,
                            const std::vector<VerbExchange>& exchanges);

  // Runs each case with kEntryID as the current entry.
  void expectCalls(const std::vector<CallCase>& cases);

  ScriptedServer server;
};

}  // namespace vtx::test
