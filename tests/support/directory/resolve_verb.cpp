// How a server resolves a name. It knows its own partitions, who holds those just below them, and
// who holds the root.
#include <algorithm>

#include "tests/support/directory/verb_families.h"
#include "vtx/resolve_flags.h"
#include "vtx/types.h"

namespace vtx::test {
namespace {

// The types of reply.
constexpr uint32_t kPartlyResolved = 0;
constexpr uint32_t kLocalEntry = 1;
constexpr uint32_t kAlias = 3;
constexpr uint32_t kReferrals = 4;
constexpr uint32_t kEntryWithReplicas = 6;
constexpr uint32_t kKnownEntry = 7;

constexpr uint32_t kFirstSpecifierVersion = 2;

class Resolver {
 public:
  explicit Resolver(VerbCall& call)
      : call_(call),
        server_(call.server),
        version_(call.request.u32()),
        flags_(call.request.u32()),
        path_(readPath()),
        found_(call.directory.follow(path_)) {}

  void answer() {
    if (found_.empty()) throw Refusal{ERR_DIFFERENT_TREE};
    const Entry& deepest = *found_.back();
    const bool whole = found_.size() == path_.size();

    if (has(RESOLVE_ENTRY_ID | RESOLVE_ENTRY_ID_2)) return tellID(call_.directory.at(path_));
    if (!server_.holds(deepest)) return refer();
    if (!deepest.aliasOf.empty() && (!whole || has(RESOLVE_FOLLOW_ALIASES)))
      return tellAlias(deepest);
    whole ? tellEntry(deepest) : refuse();
  }

 private:
  bool has(uint32_t flags) const { return (flags_ & flags) != 0; }

  Path readPath() {
    Parser& request = call_.request;
    request.u32();  // 0, or the least server version
    if (version_ < kFirstSpecifierVersion) return readName(request);

    request.raw(request.u32() * sizeof(uint32_t));  // accepted versions
    request.raw(request.u32() * sizeof(uint32_t));  // refused ones
    request.raw(5 * sizeof(uint32_t));              // the same in every request
    const Specifier specifier = readSpecifier(request);
    return specifier.path.empty() ? parseName(fullName(server_.entryOf(specifier.entryID)))
                                  : specifier.path;
  }

  // These servers take RESOLVE_ENTRY_ID_2 to ask for the ID of an entry held elsewhere too.
  void tellID(const Entry& entry) {
    const bool held = server_.holds(entry);
    if (!held && !has(RESOLVE_ENTRY_ID_2 | RESOLVE_NOT_LOCAL)) throw Refusal{ERR_NO_SUCH_ENTRY};
    call_.reply.u32(!held && has(RESOLVE_NOT_LOCAL) ? kKnownEntry : kLocalEntry)
        .u32(server_.idOf(entry));
  }

  // The depth is the number of RDNs below the partition's root, so it falls as a client gets
  // nearer.
  void refer() {
    size_t next = found_.size();
    while (next > 0 && !server_.holds(*found_[next - 1])) --next;
    call_.reply.u32(kReferrals).u32(path_.size() - next - 1);
    writeReferrals(found_[next]->replicas);
  }

  void tellAlias(const Entry& alias) {
    std::u16string target = alias.aliasOf;
    for (size_t i = found_.size(); i < path_.size(); ++i) target += u'\\' + rdnText(path_[i].rdn);
    call_.reply.u32(kAlias).string(target);
  }

  void tellEntry(const Entry& entry) {
    if (!has(RESOLVE_REPLICA_REFERRALS)) {
      call_.reply.u32(kLocalEntry).u32(server_.idOf(entry)).raw(server_.referral());
      return;
    }
    std::vector<DirectoryServer*> suitable = entry.partitionRoot().replicas;
    if (has(RESOLVE_MASTER)) suitable.resize(1);
    const auto self = std::ranges::find(suitable, &server_);
    call_.reply.u32(kEntryWithReplicas)
        .u32(0)
        .u32(self != suitable.end() ? server_.idOf(entry) : VTX_NO_ID);
    if (self != suitable.end()) std::iter_swap(suitable.begin(), self);
    writeReferrals(suitable);
  }

  [[noreturn]] void refuse() const {
    const size_t howFar = version_ < kFirstSpecifierVersion ? path_[found_.size() - 1].offset
                                                            : path_.size() - found_.size();
    throw Refusal{ERR_NO_SUCH_ENTRY, Bytes{}.u32(kPartlyResolved).u32(howFar)};
  }

  void writeReferrals(const std::vector<DirectoryServer*>& servers) {
    call_.reply.u32(servers.size());
    for (const DirectoryServer* server : servers) call_.reply.align().raw(server->referral());
  }

  VerbCall& call_;
  DirectoryServer& server_;
  const uint32_t version_;
  const uint32_t flags_;
  const Path path_;
  const std::vector<Entry*> found_;
};

}  // namespace

void addResolveVerb(Directory& directory) {
  directory.on(Verb::ResolveName, [](VerbCall& call) { Resolver{call}.answer(); });
}

}  // namespace vtx::test
