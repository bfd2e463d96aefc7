// The speed of the library against the bare socket, on loopback. Each floor exchanges the very
// bytes of its benchmark with the same server through bare send and recv. docs/performance.md tells
// how to read the figures.
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_tree.h"
#include "bench/heap_meter.h"
#include "bench/prepared_server.h"
#include "tests/support/test_config.h"
#include "vtx/vtx.h"

namespace vtx::bench {
namespace {

constexpr uint32_t kSearchedUsers = 100000;
constexpr uint32_t kReadUser = 7;
constexpr uint32_t kRoom = 64 * 1024;  // for one value, and about one page
constexpr uint32_t kSubtree = 2;       // any scope but the two named ones
constexpr uint32_t kParallelReads = 4;
constexpr uint32_t kMaxContexts = 32768;
constexpr uint32_t kEntryInfoVerb = 2;

// A fault of the library throws, and ends the program.
void check(int32_t error, const char* what) {
  if (error != 0)
    throw std::runtime_error(std::string(what) + " failed with " + std::to_string(error));
}

// A benchmark whose set-up is not the one it measures, whatever ran before it, stops before its
// timing loop with the reason, and the program fails once the others have run.
std::atomic<bool> setUpFailed{false};

// False, and the benchmark stopped, if there is a fault.
bool ready(benchmark::State& state, const std::string& fault) {
  if (fault.empty()) return true;
  state.SkipWithError(fault.c_str());
  setUpFailed = true;
  return false;
}

// What the callbacks saw, so that none of their work can be left out.
struct Seen {
  uint64_t entries = 0;
  uint64_t values = 0;
  uint64_t bytes = 0;
};

int32_t lookAtValue(ContextHandle, const DCVALUE* value, void* user) {
  auto& seen = *static_cast<Seen*>(user);
  ++seen.values;
  seen.bytes += std::strlen(static_cast<const char*>(value->attribute));
  if (value->value != nullptr) seen.bytes += std::strlen(static_cast<const char*>(value->value));
  return 0;
}

int32_t lookAtEntry(ContextHandle, const void* entry, void* user) {
  auto& seen = *static_cast<Seen*>(user);
  ++seen.entries;
  seen.bytes += std::strlen(*static_cast<const char* const*>(entry));  // ENTRY_DN
  return 0;
}

std::string eightBit(const std::u16string& name) { return test::narrow(name); }

// What a call on a context sends to the prepared server.
struct Preparation {
  std::vector<Frame> frames;  // the request frames of one call
  std::string fault;          // why timing the call would not measure it; empty if nothing
};

// The library, started against a prepared server in front of the bench directory.
class World {
 public:
  static World& get() {
    static World* const world = started_ = new World;
    return *world;
  }

  // After the benchmarks, if any started it.
  static void stop() { delete started_.exchange(nullptr); }

  World() {
    setenv("VTX_USESLP", "0", 1);
    config_.set("v2k.server.interfaces", "127.0.0.1@" + std::to_string(prepared.port()));
    config_.writeConfigFile("hosts.vtx", "");
    check(OVP_ModGetHandle(nullptr, &module_), "OVP_ModGetHandle");
    check(DDSInit(module_), "DDSInit");
  }

  ~World() { DDSExit(); }

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A context of its own, on a connection of its own to the prepared server, at the entry. It
  // connects by address: a name resolved from no connection starts at the servers that the library
  // still holds connections to, and the benchmarks that go to the tree's own servers leave theirs.
  ContextHandle contextAt(const std::u16string& name) {
    return openContext(preparedAddress_, CTX_PRIVATE_CONNECTION, 0, RESOLVE_READABLE, name);
  }

  // The same, on a server of the tree itself, not the prepared one.
  ContextHandle directContextAt(test::DirectoryServer& server, const std::u16string& name,
                                uint32_t securityFlags = 0,
                                uint32_t resolveFlags = RESOLVE_READABLE) {
    return openContext(server.address(), CTX_PRIVATE_CONNECTION | CTX_STAY_ON_SERVER, securityFlags,
                       resolveFlags, name);
  }

  // Why the context is not as a benchmark starts it: on the server at `address`, acting for no
  // identity. Empty if it is.
  static std::string faultOf(ContextHandle context, const test::Bytes& address) {
    IdentityHandle identity = VTX_NO_HANDLE;
    check(DDCGetContextIdentity(context, &identity), "DDCGetContextIdentity");
    if (identity != VTX_NO_HANDLE) return "the context acts for an identity";
    TransportType type = 0;
    std::array<uint8_t, 32> connected{};
    uint32_t length = 0;
    if (DDCGetConnectedAddress(context, &type, static_cast<uint32_t>(connected.size()), &length,
                               connected.data()) != 0 ||
        type != TRANSPORT_TCP || test::Bytes(connected.data(), length) != address)
      return "the context is not connected to the server that the benchmark times";
    return {};
  }

  // The same, for the prepared server.
  std::string faultOfPrepared(ContextHandle context) const {
    return faultOf(context, preparedAddress_);
  }

  // Calls once so that the prepared server learns the answers, then records the request frames of
  // a second call, which the server must answer from those alone.
  Preparation prepare(ContextHandle context, const std::function<void()>& call) {
    Preparation preparation{.fault = faultOfPrepared(context)};
    if (!preparation.fault.empty()) return preparation;
    call();
    const size_t upstream = prepared.forwarded();
    prepared.record(true);
    call();
    prepared.record(false);
    preparation.frames = prepared.takeRecorded();
    if (preparation.frames.empty())
      preparation.fault = "the call sent nothing to the prepared server";
    else if (prepared.forwarded() != upstream)
      preparation.fault = "the prepared server passed the call on again";
    return preparation;
  }

  OVP_ModHandle_t* module() const { return module_; }

  BenchTree tree{kSearchedUsers};
  PreparedServer prepared{tree.plain.port()};

 private:
  ContextHandle openContext(const test::Bytes& address, uint32_t flags, uint32_t securityFlags,
                            uint32_t resolveFlags, const std::u16string& name) {
    ContextHandle context = VTX_NO_HANDLE;
    check(DDCCreateContext(module_, &context), "DDCCreateContext");
    check(DDCSetContextFlags(context, flags, 0), "DDCSetContextFlags");
    if (securityFlags != 0) {
      check(DDCSetContextFlagSet(context, CTX_SET_SECURITY, securityFlags, 0), "security flags");
      const std::string authority = config_.writeConfigFile("ca.pem", tree.authority.pem());
      check(DDCSetSecurityInfo(context, SECURITY_INFO_CA_FILE, authority.c_str()), "CA file");
    }
    check(DDCConnectToAddress(context, 0, TRANSPORT_TCP, static_cast<uint32_t>(address.size()),
                              address.data()),
          "DDCConnectToAddress");
    check(DDCResolveName(context, resolveFlags, eightBit(name).c_str()), "DDCResolveName");
    return context;
  }

  static inline std::atomic<World*> started_{nullptr};
  // A TCP address as the library writes it: the port, then the IPv4 address, both big-endian.
  const test::Bytes preparedAddress_ = test::Bytes{}.be16(prepared.port()).be32(INADDR_LOOPBACK);
  test::TestConfig config_;
  OVP_ModHandle_t* module_ = nullptr;
};

class Context {
 public:
  explicit Context(ContextHandle handle) : handle_(handle) {}
  ~Context() { DDCFreeContext(handle_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  operator ContextHandle() const { return handle_; }  // NOLINT(google-explicit-constructor)

 private:
  ContextHandle handle_;
};

// Reports how many requests the prepared server had to pass on while the benchmark ran: none, if
// the figures are the client's and the socket's alone.
class UpstreamCount {
 public:
  explicit UpstreamCount(benchmark::State& state)
      : state_(state), before_(World::get().prepared.forwarded()) {}
  ~UpstreamCount() {
    state_.counters["upstream"] = static_cast<double>(World::get().prepared.forwarded() - before_);
  }
  UpstreamCount(const UpstreamCount&) = delete;
  UpstreamCount& operator=(const UpstreamCount&) = delete;

 private:
  benchmark::State& state_;
  size_t before_;
};

void readOnce(ContextHandle context, Seen& seen) {
  check(DDCReadToCB(context, nullptr, INFO_VALUES, kRoom, lookAtValue, &seen), "DDCReadToCB");
}

// Times `call` once the prepared server knows its replies, and then counts its heap blocks per
// call over a few more.
template <typename Call>
void timeCall(benchmark::State& state, ContextHandle context, const Call& call) {
  if (!ready(state, World::get().prepare(context, call).fault)) return;
  {
    const UpstreamCount upstream{state};
    for (auto _ : state) call();
  }
  constexpr int kCounted = 8;
  HeapMeter meter;
  for (int i = 0; i < kCounted; ++i) call();
  state.counters["allocations"] = static_cast<double>(meter.count().allocations) / kCounted;
}

void Read(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(userName(kReadUser))};
  Seen seen;
  timeCall(state, context, [&] { readOnce(context, seen); });
}
BENCHMARK(Read);

void ReadFloor(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(userName(kReadUser))};
  Seen seen;
  const Preparation read = world.prepare(context, [&] { readOnce(context, seen); });
  if (!ready(state, read.fault)) return;
  BareClient client{world.prepared.port()};
  const UpstreamCount upstream{state};
  for (auto _ : state) client.exchange(read.frames);
  state.counters["requests"] = static_cast<double>(read.frames.size());
}
BENCHMARK(ReadFloor);

// The floor again, but received in the steps that the library takes.
void ReadStepwiseFloor(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(userName(kReadUser))};
  Seen seen;
  const Preparation read = world.prepare(context, [&] { readOnce(context, seen); });
  if (!ready(state, read.fault)) return;
  BareClient client{world.prepared.port(), BareClient::Receiving::Stepwise};
  const UpstreamCount upstream{state};
  for (auto _ : state) client.exchange(read.frames);
}
BENCHMARK(ReadStepwiseFloor);

// The read of the two parallel benchmarks, prepared before the threads of each run start, which
// therefore all see it, and all stop if it is at fault.
Preparation parallelRead;

void prepareParallelRead(const benchmark::State& /*state*/) {
  World& world = World::get();
  const Context context{world.contextAt(userName(kReadUser))};
  Seen seen;
  parallelRead = world.prepare(context, [&] { readOnce(context, seen); });
}

void ReadParallel(benchmark::State& state) {
  World& world = World::get();
  if (!ready(state, parallelRead.fault)) return;
  const Context context{world.contextAt(userName(kReadUser))};
  if (!ready(state, world.faultOfPrepared(context))) return;
  Seen seen;
  readOnce(context, seen);
  for (auto _ : state) readOnce(context, seen);
}
BENCHMARK(ReadParallel)->Setup(prepareParallelRead)->Threads(kParallelReads)->UseRealTime();

void ReadParallelFloor(benchmark::State& state) {
  if (!ready(state, parallelRead.fault)) return;
  BareClient client{World::get().prepared.port()};
  for (auto _ : state) client.exchange(parallelRead.frames);
}
BENCHMARK(ReadParallelFloor)->Setup(prepareParallelRead)->Threads(kParallelReads)->UseRealTime();

void searchOnce(ContextHandle context, uint32_t base, Seen& seen) {
  const DCVALUE hasSurname = {.type = ITEM_ATTRIBUTE, .attribute = "Surname"};
  const DCSearchExp expression = {SEARCH_ITEM, &hasSurname};
  DCSearchFilter filter = {
      .scope = kSubtree, .mask = ENTRY_DN, .infoType = INFO_VALUES, .expression = &expression};
  check(DDCSetContextEntryID(context, base), "DDCSetContextEntryID");
  check(DDCSearchToCB(context, &filter, kRoom, lookAtEntry, lookAtValue, nullptr, &seen),
        "DDCSearchToCB");
}

void Search(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(test::widen(kSearchBase))};
  const uint32_t base = DDCContextEntryID(context);
  const auto searchAll = [&] {
    Seen found;
    searchOnce(context, base, found);
    if (found.entries != kSearchedUsers) throw std::runtime_error("the search missed entries");
  };
  if (!ready(state, world.prepare(context, searchAll).fault)) return;
  Seen seen;
  const UpstreamCount upstream{state};
  for (auto _ : state) searchOnce(context, base, seen);
  state.counters["cpu_per_entry"] = benchmark::Counter(
      kSearchedUsers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Search)->Unit(benchmark::kMillisecond);

class OpenStream {
 public:
  explicit OpenStream(ContextHandle context) : context_(context) {
    uint32_t size = 0;
    check(DDCOpenStream(context, kStreamAttribute, STREAM_READ, &size), "DDCOpenStream");
    if (size != kStreamSize) throw std::runtime_error("the stream has the wrong size");
  }
  ~OpenStream() { DDCCloseStream(context_); }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  void read() {
    uint32_t got = 0;
    check(DDCReadStream(context_, 0, kStreamSize, buffer_.data(), &got), "DDCReadStream");
    if (got != kStreamSize) throw std::runtime_error("the stream ended early");
  }

 private:
  ContextHandle context_;
  std::vector<char> buffer_ = std::vector<char>(kStreamSize);
};

void Stream(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(BenchTree::streamHolder())};
  OpenStream stream{context};
  if (!ready(state, world.prepare(context, [&] { stream.read(); }).fault)) return;
  const UpstreamCount upstream{state};
  for (auto _ : state) stream.read();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamSize);
}
BENCHMARK(Stream)->Unit(benchmark::kMillisecond)->UseRealTime();

void StreamFloor(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(BenchTree::streamHolder())};
  OpenStream stream{context};
  const Preparation read = world.prepare(context, [&] { stream.read(); });
  if (!ready(state, read.fault)) return;
  BareClient client{world.prepared.port()};
  const UpstreamCount upstream{state};
  for (auto _ : state) client.exchange(read.frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStreamSize);
}
BENCHMARK(StreamFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void Resolve(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(test::widen(kTreeName))};
  const std::string name = eightBit(userName(kReadUser));
  const auto resolve = [&] {
    check(DDCResolveName(context, RESOLVE_READABLE, name.c_str()), "DDCResolveName");
  };
  timeCall(state, context, resolve);
}
BENCHMARK(Resolve);

// A plain verb through DDCRequest: the entry information of the current entry.
void Request(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.contextAt(userName(kReadUser))};
  const uint32_t request[] = {0, 0, ENTRY_DN, DDCContextEntryID(context)};
  std::vector<uint8_t> reply(kRoom);
  const auto send = [&] {
    uint32_t length = 0;
    check(DDCRequest(context, kEntryInfoVerb, sizeof request, request,
                     static_cast<uint32_t>(reply.size()), &length, reply.data()),
          "DDCRequest");
  };
  timeCall(state, context, send);
}
BENCHMARK(Request);

// These two go to the tree's own servers, whose work is therefore part of the figures. A logout
// ends the connection, so each login starts from the server's address.
void Login(benchmark::State& state) {
  World& world = World::get();
  const std::u16string user = userName(kReadUser);
  for (auto _ : state) {
    const Context context{world.directContextAt(world.tree.plain, user, 0, RESOLVE_WRITABLE)};
    check(DDCLogin(context, kPassword), "DDCLogin");
    check(DDCLogout(context), "DDCLogout");
  }
}
BENCHMARK(Login)->Unit(benchmark::kMicrosecond);

void TlsRead(benchmark::State& state) {
  World& world = World::get();
  const Context context{world.directContextAt(world.tree.tls, userName(kReadUser), CTXS_TLS)};
  if (!ready(state, World::faultOf(context, world.tree.tls.address()))) return;
  Seen seen;
  readOnce(context, seen);
  for (auto _ : state) readOnce(context, seen);
}
BENCHMARK(TlsRead);

// The peak of the heap that a search takes on the caller's thread, which grows with the entries of
// one page but not with those of the search. The tree is made for the benchmark, and answers
// itself.
void SearchHeap(benchmark::State& state) {
  World& world = World::get();
  const auto users = static_cast<uint32_t>(state.range(0));
  const BenchTree tree{users};
  const Context context{world.directContextAt(tree.plain, test::widen(kSearchBase))};
  if (!ready(state, World::faultOf(context, tree.plain.address()))) return;
  const uint32_t base = DDCContextEntryID(context);
  Seen seen;
  for (auto _ : state) {
    HeapMeter meter;
    searchOnce(context, base, seen);
    state.counters["peak_heap_bytes"] = static_cast<double>(meter.count().peakBytes);
  }
  if (seen.entries != uint64_t{users} * static_cast<uint64_t>(state.iterations()))
    throw std::runtime_error("entries missed");
}
BENCHMARK(SearchHeap)->Arg(1000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The heap that the largest number of contexts takes.
void Contexts(benchmark::State& state) {
  World& world = World::get();
  std::vector<ContextHandle> contexts;
  contexts.reserve(kMaxContexts);
  for (auto _ : state) {
    HeapMeter meter;
    ContextHandle context = VTX_NO_HANDLE;
    while (contexts.size() < kMaxContexts && DDCCreateContext(world.module(), &context) == 0)
      contexts.push_back(context);
    state.counters["heap_bytes"] = static_cast<double>(meter.count().liveBytes);
    state.counters["contexts"] = static_cast<double>(contexts.size());
    for (const ContextHandle each : contexts) DDCFreeContext(each);
    contexts.clear();
  }
}
BENCHMARK(Contexts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vtx::bench

int main(int count, char** arguments) {
  benchmark::Initialize(&count, arguments);
  if (benchmark::ReportUnrecognizedArguments(count, arguments)) return EXIT_FAILURE;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench: %s\n", error.what());
    vtx::bench::World::stop();
    return EXIT_FAILURE;
  }
  benchmark::Shutdown();
  vtx::bench::World::stop();
  if (vtx::bench::setUpFailed) {
    std::fprintf(stderr, "bench: a benchmark stopped, as its set-up was wrong\n");
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
