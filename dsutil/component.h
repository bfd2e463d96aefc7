// Starting a list of components in order, and stopping them in reverse.
#pragma once

#include <span>

#include "vtx/module.h"

namespace vtx {

struct Component {
  int32_t (*init)(OVP_ModHandle_t* module);
  void (*exit)();
};

inline void stopComponents(std::span<const Component> components) {
  for (size_t left = components.size(); left > 0; --left) components[left - 1].exit();
}

// When one fails, those before it are stopped again and its error is returned.
inline int32_t startComponents(std::span<const Component> components, OVP_ModHandle_t* module) {
  for (size_t started = 0; started < components.size(); ++started) {
    if (const int32_t error = components[started].init(module); error != 0) {
      stopComponents(components.first(started));
      return error;
    }
  }
  return 0;
}

}  // namespace vtx
