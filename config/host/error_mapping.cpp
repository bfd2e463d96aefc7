#include "config/host/error_mapping.h"

namespace vtx {
namespace {

// Defined for the lowest value too, which stays as it is.
int32_t negated(int32_t code) { return static_cast<int32_t>(0 - static_cast<uint32_t>(code)); }

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DSToCXError(int32_t error) { return error < 0 ? negated(error) : error; }

int32_t CXToDSError(int32_t completionCode) {
  return completionCode > 0 ? negated(completionCode) : completionCode;
}
