#include <tuple>

#include "vtx/types.h"

const TIMESTAMP ZeroTimeStamp{};

int32_t CompareTimeStamps(const TIMESTAMP* first, const TIMESTAMP* second) {
  const auto order = std::tie(first->seconds, first->replicaNumber, first->event) <=>
                     std::tie(second->seconds, second->replicaNumber, second->event);
  if (std::is_eq(order)) return 0;
  return std::is_lt(order) ? -1 : 1;
}
