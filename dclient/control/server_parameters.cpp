#include "dclient/control/server_parameters.h"

#include <array>
#include <cstdio>

#include "dclient/core/context/lifecycle.h"
#include "dclient/core/server/extensions.h"
#include "dclient/default_server.h"
#include "dsutil/bytes.h"
#include "dsutil/error.h"
#include "dsutil/format/format.h"
#include "dsutil/scope_exit.h"
#include "dsutil/text/narrow_text.h"
#include "platform/ovp/modules.h"
#include "vtx/library.h"

namespace vtx {
namespace {

constexpr size_t kLargestValue = 556;
constexpr size_t kLineSize = 128;

// Tells the user of a step that failed, and passes its result on.
int32_t reported(const char* step, int32_t result) {
  if (result == 0) return 0;
  std::array<char, kLineSize> line;
  DSsprintf(size32(line), line.data(), "%s: %E\n", step, result);
  std::fputs(line.data(), stderr);
  return result;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t WRQExGetCfgParam(ContextHandle context, uint8_t index, char* value, uint32_t size) {
  if (value == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  uint32_t extension = 0;
  VTX_TRY(DCWRQXGetInfoByName(context, "CONFIG_INFO", &extension, nullptr, nullptr));

  std::array<char, kLargestValue> reply;
  uint32_t length = size32(reply);
  if (const int32_t error =
          DCWRQXRequest(context, extension, sizeof index, &index, reply.data(), &length)) {
    std::printf("WRQ Extn call failed: iRet: %d ReplySize: %d\n", error, static_cast<int>(length));
    return error;
  }
  const bool fits = length < size && joinText({value, size}, {{reply.data(), length}});
  return fits ? 0 : DSMakeError(OVP_ERR_INSUFFICIENT_BUFFER);
}

int32_t GetServerParam(const char* host, uint8_t index, char* value, uint32_t size) {
  VTX_TRY(reported("Create Context", DDSInit(OVP_ProcessHandle())));
  const ScopeExit stopLibrary{DDSExit};
  ContextHandle context = VTX_NO_HANDLE;
  VTX_TRY(reported("Create Context", DCCreateContext(OVP_ProcessHandle(), &context)));
  const ScopeExit freeContext{[context] { DCFreeContext(context); }};

  VTX_TRY(reported("Connect Failed", ConnectToPreferredServer(context, host)));
  return WRQExGetCfgParam(context, index, value, size);
}
