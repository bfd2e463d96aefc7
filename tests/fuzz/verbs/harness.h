// Fuzzing the replies of directory verbs through the exported calls that send them.
//
// The library is started once. Each input runs one call on a fresh local context, whose verbs the
// host's agent answers from the input instead of a server. An input is
//
//   u8 selector     the call (selector / 2, modulo the table) and the context's form (bit 0:
//                   UTF-16, else 8-bit text)
//   then one reply per verb, in the order the call sends them:
//     u8 code       0 for success, 255 for ERR_BAD_STATION_NUMBER, else -(600 + code)
//     u16 length    little-endian; the reply length that the agent reports
//     the bytes     `length` of them, or what is left of the input
//
// The agent copies at most the reply room that the call offers, and reports the length as given,
// so that replies longer than the room and shorter than their length are tried too. Once the input
// is used up every verb fails with ERR_REMOTE_FAILURE. Verbs that close an iteration take no reply
// from the input: the calls read nothing of theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vtx/context.h"
#include "vtx/values.h"

namespace vtx::fuzz {

// The context that a call runs on: local, without a connection, with a current entry, in the
// form that the selector chose.
class Context {
 public:
  Context(ContextHandle handle, bool unicode) : handle_(handle), unicode_(unicode) {}

  ContextHandle handle() const { return handle_; }
  operator ContextHandle() const { return handle_; }
  bool unicode() const { return unicode_; }

  // `units` in the context's form, lasting until the call returns.
  const void* text(std::u16string_view units) const;

 private:
  ContextHandle handle_;
  bool unicode_;
};

// One exported call, issued with fixed and valid arguments. Caller buffers have exactly their
// documented size, and whatever the call hands back is looked at.
struct VerbCall {
  const char* name;
  void (*run)(const Context& context);
};

// A table's call again, on a context whose replies carry tuned names.
template <void (*call)(const Context&)>
void withTunedNames(const Context& context) {
  DDCSetContextFlags(context, CTX_TUNED_NAMES, 0);
  call(context);
}

// The whole of LLVMFuzzerTestOneInput for a table of calls.
int runVerbCall(std::span<const VerbCall> calls, const uint8_t* data, size_t size);

// Stops the fuzzer with a message: a result that was reported as success is wrong.
[[noreturn]] void fail(const char* what);

// Reads each byte, so that the sanitizers see a block that is too small or uninitialised.
void lookAt(const void* bytes, size_t size);

// Where a call stores its results: pointers it hands back must lie within, and a null `area` is
// anywhere.
using Area = std::span<const uint8_t>;
inline Area anywhere() { return {}; }
Area areaOf(const void* buffer, size_t size);

// Checks terminated text of the context's form that lies in `area`, and returns its byte size.
size_t lookAtText(const Context& context, const void* text, Area area = {});

// The same for a DN, which in UTF-16 must not pass for a tuned name where the context takes none.
void lookAtDN(const Context& context, const void* dn, Area area = {});

// Checks a value of a result and all that it points to, and that its length lies within the value.
void lookAtValue(const Context& context, const DCVALUE& value, Area area = {});

// Checks an entry-information record of the fields in `mask`. Returns its size.
size_t lookAtEntry(const Context& context, const void* record, uint32_t mask, Area area = {});

// A continued ToBuffer call, `int32_t part(void* buffer, uint32_t* count)` over a buffer of exactly
// `size` bytes, made again until it stores nothing or fails, a few times at most. After each part
// that succeeds with records, `check(Area, count)` looks at them.
template <class Part, class Check>
void inParts(uint32_t size, Part part, Check check) {
  constexpr int kMaxParts = 8;
  for (int i = 0; i < kMaxParts; ++i) {
    const auto buffer = std::make_unique<uint64_t[]>((size + 7) / 8);
    void* const start = reinterpret_cast<uint8_t*>(buffer.get() + (size + 7) / 8) - size;
    uint32_t count = 0;
    const int32_t result = part(start, &count);
    if (result != 0 && count != 0) fail("a part that failed has a count");
    if (result != 0 || count == 0) return;
    check(areaOf(start, size), count);
  }
}

// What the callbacks of one call give back: 0 until they have seen `stopAfter` results (0 for
// never), and then kStopped, which ends the call and must be its result.
class Results {
 public:
  static constexpr int32_t kStopped = 7;

  explicit Results(const Context& context, uint32_t stopAfter = 0)
      : context_(context), stopAfter_(stopAfter) {}
  static Results& of(void* user) { return *static_cast<Results*>(user); }

  const Context& context() const { return context_; }
  int32_t next() {
    if (stopAfter_ != 0 && seen_ == stopAfter_) fail("a callback is called after it said stop");
    return ++seen_ == stopAfter_ ? kStopped : 0;
  }
  // Checks the result of the call.
  void check(int32_t result) const {
    if (stopAfter_ != 0 && seen_ == stopAfter_ && result != kStopped)
      fail("a call does not return what its callback said");
  }

 private:
  const Context& context_;
  uint32_t stopAfter_;
  uint32_t seen_ = 0;
};

}  // namespace vtx::fuzz
