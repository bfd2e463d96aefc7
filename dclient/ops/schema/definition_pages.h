// What the reads of attribute and class definitions have in common.
#pragma once

#include "dclient/core/messages/request.h"
#include "dclient/ops/paging/selection.h"

namespace vtx {

// The buffer of a request that names one attribute or class.
constexpr uint32_t kSchemaRequestSize = 512;

inline int32_t askForDefinitions(Request& request, uint32_t version, uint32_t iteration,
                                 uint32_t infoType, const void* const* names) {
  writeSelection(request.version(version).u32(iteration).u32(infoType),
                 namesOf(names).empty() ? nullptr : names);
  return request.send();
}

// The number of definitions in a page, which must be of the type that was asked for.
inline uint32_t openDefinitions(Reader& reply, uint32_t infoType) {
  if (reply.u32() != infoType) reply.fail();
  return reply.count(sizeof(uint32_t));
}

}  // namespace vtx
