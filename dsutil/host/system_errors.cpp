#include "dsutil/host/system_errors.h"

#include "dsutil/error.h"
#include "dsutil/trace/trace.h"
#include "platform/ovp/errors.h"

using namespace vtx;

namespace {

constexpr struct {
  int32_t system;
  int32_t directory;
} kErrors[] = {
    {OVP_ERR_NO_MEMORY, ERR_INSUFFICIENT_MEMORY},
    {OVP_ERR_INSUFFICIENT_BUFFER, ERR_INSUFFICIENT_BUFFER},
    {OVP_ERR_INVALID_PARAMETER, ERR_INVALID_PARAMETER},
    {OVP_ERR_INVALID_HANDLE, ERR_INVALID_PARAMETER},
    {OVP_ERR_END_OF_STREAM, ERR_END_OF_STREAM},
    {OVP_ERR_TIMEOUT, ERR_WAIT_TIMEOUT},
    {OVP_ERR_NOT_FOUND, ERR_NO_SUCH_ENTRY},
    {OVP_ERR_ALREADY_EXISTS, ERR_ENTRY_ALREADY_EXISTS},
    {OVP_ERR_NO_ACCESS, ERR_NO_ACCESS},
    {OVP_ERR_LOAD_FAILED, ERR_SYSTEM_FAILURE},
    {OVP_ERR_SYSTEM_FAILURE, ERR_SYSTEM_FAILURE},
    {OVP_ERR_NOT_IMPLEMENTED, ERR_NOT_IMPLEMENTED},
    {OVP_ERR_INVALID_REQUEST, ERR_INVALID_REQUEST},
    {OVP_ERR_CANCELLED, ERR_CALLBACK_CANCELLED},
};

}  // namespace

int32_t OVPToDSError(int32_t code) {
  if (code == 0) return 0;
  for (const auto& [system, directory] : kErrors) {
    if (system == code) return DSMakeError(directory);
  }
  trace(TAG_MISC, TraceLevel::Detail, "Unable to map OVP error to VTX error, returned as %d.",
        code);
  return code;
}
