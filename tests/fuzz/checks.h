// What every fuzz target shares: a check that keeps the input, and state that outlives inputs.
#pragma once

namespace vtx::fuzz {

// Stops the fuzzer, which then keeps the input, when a result that was reported as sound is not.
inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The target's state, made at its first input and kept for all later ones. It is never destroyed:
// the library it started may still be in use while the process ends.
template <typename State>
State& lasting() {
  static State* const state = new State;
  return *state;
}

}  // namespace vtx::fuzz
