// The state of a subsystem that lives from its start to its stop. A plain pointer underneath, so
// that it is constant-initialised and no order of static construction or destruction touches it.
#pragma once

#include <utility>

#include "dsutil/memory/owned.h"

namespace vtx {

template <class T>
class Started {
 public:
  constexpr Started() = default;
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Makes the state unless it is there already; ERR_INSUFFICIENT_MEMORY when it cannot.
  template <class... Arguments>
  int32_t start(Arguments&&... arguments) {
    if (state_ == nullptr) state_ = makeOwned<T>(std::forward<Arguments>(arguments)...).release();
    return allocated(state_);
  }

  // Takes over state that was made beforehand; what was there is freed.
  void adopt(Owned<T> state) { Owned<T>{std::exchange(state_, state.release())}.reset(); }

  // Frees the state. It is out of sight before it is destroyed, so that whatever its destruction
  // calls finds the subsystem stopped.
  void stop() { take().reset(); }

  // Puts the state out of sight and hands it over, for a stop that frees it after other steps.
  [[nodiscard]] Owned<T> take() { return Owned<T>{std::exchange(state_, nullptr)}; }

  T* get() const { return state_; }
  T* operator->() const { return state_; }
  T& operator*() const { return *state_; }
  explicit operator bool() const { return state_ != nullptr; }

 private:
  T* state_ = nullptr;
};

}  // namespace vtx
