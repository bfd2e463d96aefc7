// An SLP network in memory, behind a libslp.so.1 of the tests' own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vtx::test {

// What the stand-in library works on.
struct SlpNetwork {
  // Attribute lists by URL, which is also the order of a search's results.
  std::map<std::string, std::string> services;
  // One line for each search and registration, such as "dereg URL".
  std::vector<std::string> calls;
  // The SLP error with which a call fails: "open", "find", "attrs", "reg" or "dereg".
  std::map<std::string, int> failures;
  // Runs once, within the next search or registration.
  std::function<void()> interruption;
  const char* scopes = nullptr;
  int openHandles = 0;
};

// Loads the stand-in, so that the library's own search finds it. The library looks only once, so a
// test with one and a test without cannot share a process.
class FakeSlp : public SlpNetwork {
 public:
  enum class Build { Complete, LackingOneCall };

  explicit FakeSlp(Build build = Build::Complete);
  FakeSlp(const FakeSlp&) = delete;
  FakeSlp& operator=(const FakeSlp&) = delete;
  ~FakeSlp();

  // Registers as another program does, with the name escaped in upper-case hex. `addresses` are
  // values of svcaddr-ws, such as slpTcp(1).
  void addServer(const std::string& name, const std::string& addresses,
                 const std::string& type = "krtl.zelvor");

  // The URLs whose svcname-ws is `name`, as another program finds them.
  std::vector<std::string> findByName(const std::string& name,
                                      const std::string& type = "krtl.zelvor");

  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

 private:
  void* library_;
  SlpNetwork** network_;
};

// TCP port 524 on 10.0.0.`host`.
std::string slpTcp(uint8_t host);

}  // namespace vtx::test
