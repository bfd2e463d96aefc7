// A directory in memory, for the end-to-end tests and the demo: one tree, cut into partitions that
// several servers on loopback hold. A server answers for the partitions that it holds and refers a
// client to others for the rest. Replicas never lag, as all servers share the one tree.
//
//   Directory directory{u"TREE"};
//   DirectoryServer& server = directory.addServer(u"\\TREE\\CN=Alpha");
//   directory.addPartition(u"\\TREE", {&server});
//   directory.add(u"\\TREE\\CN=Ann", u"User", {textAttribute(u"Surname", {u"Archer"})});
//
// The verbs come in families, which verb_families.h lists. sample_tree.h has a ready-made tree.
#pragma once

#include "tests/support/directory/names.h"
#include "tests/support/verb_layer.h"

namespace vtx::test {

class Directory;

// A handler throws this to answer with an error code, and with `data` in place of its reply.
struct Refusal {
  int32_t code = 0;
  Bytes data;
};

// One verb while it is being served. The directory is locked.
struct VerbCall {
  Directory& directory;
  DirectoryServer& server;
  WrqConnection& connection;  // its state<T>() is the place for what belongs to one client
  Parser request;
  uint32_t replyRoom = 0;
  Bytes reply;

  // Reads an entry ID. ERR_NO_SUCH_ENTRY unless the server holds that entry.
  Entry& heldEntry();
};

using DirectoryVerb = std::function<void(VerbCall&)>;

struct ServerOptions {
  VerbOptions verbs;  // but for the tree name, which is the directory's
  WrqOptions wrq;
};

// It can be stopped and started again, but not while the directory is locked.
class DirectoryServer : public WrqServer, public Attachments {
 public:
  DirectoryServer(Directory& directory, const Entry& self, uint32_t number, ServerOptions options);
  ~DirectoryServer() { stop(); }

  Directory& directory() const { return directory_; }
  // The entry that stands for this server.
  const Entry& self() const { return self_; }
  // Its TCP address, as a referral.
  const Bytes& referral() const { return referral_; }

  bool holds(const Entry& entry) const;

  // Each server has an ID of its own for every entry, held or not. Another server's ID is
  // ERR_NO_SUCH_ENTRY.
  uint32_t idOf(const Entry& entry) const;
  uint32_t idOf(std::u16string_view name) const;
  Entry& entryOf(uint32_t id) const;

  // What is left of a paged verb. Taking it ends the handle, as does a client that closes it. An
  // unknown handle is ERR_INVALID_ITERATION.
  uint32_t keepIteration(std::any rest);
  std::any takeIteration(uint32_t handle);
  size_t openIterations() const;

  // The verbs that it was sent so far, unless WrqOptions::record is off.
  std::vector<Verb> verbsServed() const;

 private:
  VerbReply serveVerb(WrqConnection& connection, const VerbRequest& request);

  Directory& directory_;
  const Entry& self_;
  const uint32_t firstID_;
  const Bytes referral_;
  const bool records_;

  // The directory's lock guards these.
  std::map<uint32_t, std::any> iterations_;
  uint32_t lastIteration_ = 0;
  std::vector<Verb> verbsServed_;
};

// Any thread may call it. A test that reads or changes an Entry while clients are at work holds
// lock() meanwhile. Names are full ones, and a missing entry is a Refusal with ERR_NO_SUCH_ENTRY.
class Directory : public Attachments {
 public:
  explicit Directory(std::u16string treeName);
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() const {
    return std::unique_lock{mutex_};
  }

  // Adds an entry with its "Object Class"; ERR_ENTRY_ALREADY_EXISTS when the name is taken.
  Entry& add(Entry& parent, std::u16string rdn, std::u16string className,
             std::vector<Attribute> attributes = {});
  Entry& add(std::u16string_view name, std::u16string className,
             std::vector<Attribute> attributes = {});
  Entry& addAlias(std::u16string_view name, std::u16string target);

  // Starts a server, and adds its entry with a "Network Address" and a "Public Key".
  DirectoryServer& addServer(std::u16string_view name, ServerOptions options = {});

  // Makes an entry the root of a partition. The first of the servers is its master.
  void addPartition(std::u16string_view root, std::vector<DirectoryServer*> servers);

  // Both take all that lies below the entry with it. Moving can also just rename.
  void remove(Entry& entry);
  void move(Entry& entry, Entry& newParent, std::u16string newRdn);

  Entry& root() { return root_; }
  std::list<DirectoryServer>& servers() { return servers_; }

  // The entries that exist along a path, from the root down; none in another tree.
  std::vector<Entry*> follow(const Path& path);
  // Null when there is none.
  Entry* find(const Path& path);
  Entry* find(std::u16string_view name) { return find(parseName(name)); }
  Entry& at(const Path& path);
  Entry& at(std::u16string_view name) { return at(parseName(name)); }

  // Says how all servers answer, in place of any earlier handler, which `handler` returns.
  void on(Verb verb, DirectoryVerb handler);
  DirectoryVerb handler(Verb verb) const;

 private:
  friend class DirectoryServer;

  void forget(const Entry& entry);

  mutable std::recursive_mutex mutex_;  // guards all of the directory, and is held while it answers
  Entry root_;
  std::map<uint32_t, Entry*> bySerial_;
  uint32_t lastSerial_ = 0;
  std::map<Verb, DirectoryVerb> verbs_;
  std::list<DirectoryServer> servers_;  // last, so that they stop first
};

}  // namespace vtx::test
