#pragma once

#include <type_traits>

namespace vtx {

// Delivers a result through an out-parameter that the caller may have left null.
template <class T>
void setIfWanted(T* output, std::type_identity_t<T> value) {
  if (output != nullptr) *output = value;
}

}  // namespace vtx
