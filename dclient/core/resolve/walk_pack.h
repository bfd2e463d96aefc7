// The state of one resolve. It belongs to the thread that resolves.
#pragma once

#include <optional>

#include "dclient/core/names/caller_form.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/trace/trace.h"
#include "vtx/resolve.h"

// What a host's resolve cache can learn from a pack. The progress starts afresh with each request.
enum : uint32_t { PROGRESS_AT_HINT = 0x1, PROGRESS_TRIED_ADDRESS = 0x2 };
enum : uint32_t { MARK_FOLLOWED_ALIAS = 0x20 };

struct WALKPACK {
  static constexpr uint32_t kMaxTransports = 32;

  bool has(uint32_t anyResolveFlag) const { return vtx::hasAny(resolveFlags, anyResolveFlag); }
  vtx::Reader reply() const { return {buffer.data(), replyLength}; }
  // The context's, or VTX_NO_HANDLE.
  ConnHandle connection() const;

  // Makes `spec` the entry to resolve.
  void aimAt(const ESpec& spec);
  // Those that the caller gave with `text`; null for any other name.
  const char16_t* delimitersOf(const char16_t* text) const;

  // Replaces the buffer with one of `size` bytes and the room that the constraint's classes take.
  [[nodiscard]] int32_t allocateBuffer(uint32_t size);

  ContextHandle context = VTX_NO_HANDLE;
  const DCResolverConstraint* constraint = nullptr;
  uint32_t resolveFlags = 0;
  uint32_t progress = 0;
  uint32_t marks = 0;

  bool mayUseOtherServers = false;
  // Of the latest request: it asked for server versions, and it named the entry by a specifier.
  bool versionConstrained = false;
  bool sentSpecifier = false;

  ESpec entry{};
  const Referral* hint = nullptr;
  // The entry with its hint, which a request for the ID alone passes on to the server.
  std::optional<ESpec> hintedEntry;
  // The entry's name as older servers take it, plain or tuned. Null when it has none.
  const char16_t* name = nullptr;
  vtx::TreeNameBuffer treeName{};

  // The transports that referrals may use; looked up for the first request.
  uint32_t transportCount = 0;
  std::array<TransportType, kMaxTransports> transports{};

  vtx::Owned<Referral> tried;

  // First the request and then its reply.
  vtx::Buffer buffer;
  uint32_t replyLength = 0;

  // `name` may point into the first two.
  vtx::AnyDN oldTunedName;  // of a tuned specifier
  vtx::AnyDN laterName;     // an alias's target, or a refreshed tuned name
  vtx::AnyDN workName;      // whatever one step needs
};

// The pack points to `constraint` and into `entry`. ERR_NOT_IMPLEMENTED for a kind of specifier
// that cannot be resolved.
VTX_API int32_t DCInitWalkPack(ContextHandle context, const DCResolverConstraint* constraint,
                               const ESpec* entry, uint32_t bufferSize, WALKPACK** pack);
VTX_API void DCFreeWalkPack(WALKPACK* pack);

namespace vtx {

// Either flag asks the connected server for an ID, and for nothing else.
constexpr uint32_t kNameToIDFlags = RESOLVE_ENTRY_ID | RESOLVE_ENTRY_ID_2;
constexpr uint32_t kNoWalkFlags = kNameToIDFlags | RESOLVE_NO_WALK_OPTION;

// Calls `visit` with each class of a constraint and the names of its attributes.
template <class Visit>
void forEachClass(const DCResolverConstraint& constraint, Visit visit) {
  if (constraint.type != CONSTRAINT_CLASSES || constraint.classes == nullptr) return;
  for (const void* const* next = constraint.classes; *next != nullptr; ++next) {
    const void* const* className = next++;
    while (*next != nullptr) ++next;
    visit(*className, std::span{className + 1, next});
  }
}

template <Traceable... Arguments>
void traceResolve(const char* format, Arguments... arguments) {
  trace(TAG_RSLV, TraceLevel::Detail, format, arguments...);
}

}  // namespace vtx
