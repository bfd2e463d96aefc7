// The context record. A context serves one thread at a time, so nothing in it is locked.
#pragma once

#include <array>
#include <type_traits>

#include "comm/identity/identity_table.h"
#include "dclient/core/context/name_frame.h"
#include "dclient/core/context/security_info.h"
#include "dsutil/bits.h"
#include "vtx/context.h"

// How a context converts 8-bit text.
struct DCLocale {
  uint32_t codePage = 0;
  uint32_t country = 0;
  std::array<char, 4> localNoMap{};
  char16_t uniNoMap = 0;
};

struct DContext {
  // What is known of the connected server, once it has been asked.
  struct Server {
    uint32_t build = 0;
    vtx::Owned<char16_t[]> treeName;
  };

  // The operation that a later call continues.
  struct Iteration {
    uint32_t handle = VTX_NO_ITERATION;
    uint32_t verb = 0;
    vtx::Owned<void> state;
  };

  struct Stream {
    uint32_t handle = 0;
    uint32_t kind = 0;
    uint32_t size = 0;

    bool isOpen() const { return handle != 0 || kind != 0; }
  };

  bool has(uint32_t generalFlags) const {
    return vtx::hasAll(flags[CTX_SET_GENERAL], generalFlags);
  }
  bool hasExtended(uint32_t flag) const { return vtx::hasAny(flags[CTX_SET_EXTENDED], flag); }
  bool hasSecurity(uint32_t flag) const { return vtx::hasAny(flags[CTX_SET_SECURITY], flag); }

  OVP_ModHandle_t* module = nullptr;
  uint32_t creationTime = 0;
  const char* name = nullptr;  // the caller's label: its own text, or `ownedName`
  vtx::Owned<char[]> ownedName;
  std::array<uint32_t, 3> flags{};

  IdentityHandle identity = VTX_NO_HANDLE;
  // The identity whose credential authenticates connections, when that is another one.
  IdentityHandle credentialIdentity = VTX_NO_HANDLE;

  ConnHandle connection = VTX_NO_HANDLE;
  // The identity, by its index, whose connection use count includes this context's connection.
  int32_t countedIdentity = vtx::kNoIdentity;
  uint32_t timeOut = 0;
  vtx::SecurityInfo security;

  DCLocale locale;
  vtx::Owned<vtx::NameFrame> names;

  // These four mean something only on the connected server.
  Server server;
  uint32_t entryID = VTX_NO_ID;
  Iteration iteration;
  Stream stream;
};

namespace vtx {

// The record of a handle that is in use, else null. It takes no lock. Records never move, but a
// caller's callback may free its context: look the handle up again after one.
DContext* findContext(ContextHandle handle);

// Runs `action` on the record and returns its result, if it has one; else ERR_INVALID_CONTEXT.
template <class Action>
int32_t withContext(ContextHandle handle, Action action) {
  DContext* context = findContext(handle);
  if (context == nullptr) return DSMakeError(ERR_INVALID_CONTEXT);
  if constexpr (std::is_void_v<std::invoke_result_t<Action, DContext&>>) {
    action(*context);
    return 0;
  } else {
    return action(*context);
  }
}

}  // namespace vtx
