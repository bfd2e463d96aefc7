#include "dsutil/bits.h"
#include "vtx/resolve_flags.h"

using namespace vtx;

namespace {

// Sets of replica types, one bit for each.
constexpr uint32_t kMaster = 1U << REPLICA_MASTER;
constexpr uint32_t kWritable = kMaster | 1U << REPLICA_WRITABLE;
constexpr uint32_t kReadable = kWritable | 1U << REPLICA_READ_ONLY;
constexpr uint32_t kSparseWritable = 1U << REPLICA_SPARSE_WRITABLE;
constexpr uint32_t kSparse = kSparseWritable | 1U << REPLICA_SPARSE_READ_ONLY;

constexpr FlagMapping kAcceptedTypes[] = {
    {RESOLVE_READABLE, kReadable},
    {RESOLVE_WRITABLE, kWritable},
    {RESOLVE_MASTER, kMaster},
    {RESOLVE_WRITABLE_OR_SPARSE, kWritable | kSparseWritable},
    {RESOLVE_READABLE_OR_SPARSE, kReadable | kSparse},
};

}  // namespace

int32_t ReplicaIsAcceptableType(uint32_t flags, uint32_t replicaType) {
  if (replicaType > REPLICA_SPARSE_READ_ONLY) return 0;
  for (const auto& [flag, types] : kAcceptedTypes) {
    if (hasAny(flags, flag)) return hasAny(types, 1U << replicaType);
  }
  return 0;
}
