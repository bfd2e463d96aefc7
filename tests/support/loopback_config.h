// The library as a test program starts it: off the host's servers, as the program's own module.
#pragma once

#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "vtx/module.h"

namespace vtx::test {

// A configuration in which the library looks for servers on loopback alone: the name server is
// 127.0.0.1, and an empty hosts file stands in for SLP.
class LoopbackConfig : public TestConfig {
 public:
  explicit LoopbackConfig(Settings settings = {});

 private:
  ScopedVariable noSlp_{"VTX_USESLP", "0"};
};

// The handle that stands for the test program itself, as a caller of the library.
OVP_ModHandle_t* ownModule();

}  // namespace vtx::test
