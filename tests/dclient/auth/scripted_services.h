// A password manager and an authentication service that do what a test tells them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vtx/password_modules.h"

namespace vtx::test {

struct ServiceScript {
  // By the name of an entry point; the others give 0.
  std::map<std::string, int32_t> results;
  uint32_t retry = 0;
  uint32_t status = 0x1;
  uint32_t methodsLeft = 1;
  // Runs within each call that is given a context.
  std::function<void(ContextHandle)> onContext = [](ContextHandle) {};

  // Each call: its name and its arguments, between blanks.
  std::vector<std::string> calls;
};

}  // namespace vtx::test

// The test program defines it.
VTX_API vtx::test::ServiceScript* service_script;
