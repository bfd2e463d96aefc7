// The started library, for targets that reach a decoder through a context. It is started once,
// on loopback alone, and stays up until the target ends.
#pragma once

#include "tests/support/loopback_config.h"
#include "tests/support/scripted_server.h"
#include "vtx/context.h"

namespace vtx::test {

struct StartedLibrary {
  // `settings` go into vtx.conf before the start.
  explicit StartedLibrary(LoopbackConfig::Settings settings = {});

  static OVP_ModHandle_t* module();

  // A context connected to `server` by TCP.
  ContextHandle connectedContext(const WrqServer& server) const;

  LoopbackConfig config;
};

}  // namespace vtx::test
