// The process around a test.
#pragma once

#include <sys/mount.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace vtx::test {

// Sets an environment variable for a scope, or for std::nullopt removes it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { set(saved_); }

 private:
  void set(const std::optional<std::string>& value) {
    value ? setenv(name_, value->c_str(), 1) : unsetenv(name_);
  }

  const char* name_;
  std::optional<std::string> saved_;
};

// Whether scripts/in-namespace gave this process a network and a mount table of its own.
inline bool inNamespace() { return std::getenv("VTX_IN_NAMESPACE") != nullptr; }

// Shows a file or folder of the test's in place of one of the host's, to this test alone.
[[nodiscard]] inline bool mountOver(const std::string& hostPath, const std::string& ownPath) {
  return inNamespace() && mount(ownPath.c_str(), hostPath.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Lays the files of a folder of the test's over those of one of the host's, read-only and to this
// test alone. Unlike mountOver, it needs no file of the host in their place: not every machine has
// all of those that a real installation has.
[[nodiscard]] inline bool layerOver(const std::string& hostFolder, const std::string& ownFolder) {
  const std::string layers = "lowerdir=" + ownFolder + ":" + hostFolder;
  return inNamespace() &&
         mount("overlay", hostFolder.c_str(), "overlay", MS_RDONLY, layers.c_str()) == 0;
}

// Waits for something that another thread or process brings about; false if it never happens.
template <class Condition>
[[nodiscard]] bool eventually(Condition condition) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + 30s;
  while (!condition()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace vtx::test

// Skips a test that needs namespaces on a machine without them. In CI that is a failure.
#define VTX_REQUIRE_NAMESPACE()                                                \
  if (!vtx::test::inNamespace()) {                                             \
    ASSERT_EQ(std::getenv("CI"), nullptr) << "CI must allow namespaces";       \
    GTEST_SKIP() << "needs user, mount and network namespaces (unshare -rmn)"; \
  }
