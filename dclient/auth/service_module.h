// What the clients of the password manager and of the authentication service have in common.
#pragma once

#include <atomic>

#include "dsutil/error.h"
#include "dsutil/sync/sleep.h"
#include "platform/ovp/modules.h"

namespace vtx {

// The entry points that were taken from one module, each of which keeps it loaded.
class ResolvedSymbols {
 public:
  // The first error sticks, and later calls do nothing.
  template <class Function>
  ResolvedSymbols& resolve(const char* name, Function*& function) {
    if (error_ == 0) error_ = OVP_ModResolveSym(module_, name, &function);
    if (error_ == 0) ++count_;
    return *this;
  }
  int32_t error() const { return error_; }

  // Gives all back, and goes on with another module or none.
  void reset(OVP_ModHandle_t* module = nullptr) {
    for (; count_ > 0; --count_) OVP_ModUnResolveSym(module_);
    module_ = module;
    error_ = 0;
  }

 private:
  OVP_ModHandle_t* module_ = nullptr;
  uint32_t count_ = 0;
  int32_t error_ = 0;
};

// Calls an entry point that the module need not have. Without it the result is 0, or false.
template <class Function, class... Arguments>
auto callIfExported(OVP_ModHandle_t* module, const char* name, Arguments... arguments) {
  using Result = std::invoke_result_t<Function, Arguments...>;
  Function* function = nullptr;
  if (OVP_ModResolveSym(module, name, &function) != 0) return Result();
  // The caller holds the module.
  OVP_ModUnResolveSym(module);
  return function(arguments...);
}

// Admits calls into a module while it is open, and knows when the last has come out.
class CallGate {
 public:
  bool isOpen() const { return open_; }
  void open() { open_ = true; }

  void closeAndDrain() {
    open_ = false;
    while (inside_ != 0) SYSleepWithDelay();
  }

  // A caller counts itself in before it looks, so a thread that is closing cannot miss it.
  [[nodiscard]] bool enter() {
    ++inside_;
    if (open_) return true;
    leave();
    return false;
  }

  void leave() {
    uint32_t count = inside_;
    while (count > 0 && !inside_.compare_exchange_weak(count, count - 1)) {
    }
  }

 private:
  std::atomic<bool> open_{false};
  std::atomic<uint32_t> inside_{0};
};

}  // namespace vtx
