#include "tests/support/directory/directory.h"

#include <algorithm>

#include "tests/support/directory/login.h"
#include "tests/support/directory/verb_families.h"

namespace vtx::test {
namespace {

Entry* childFor(Entry& parent, const NamePart& part) {
  for (Entry& child : parent.children) {
    if (child.creationTime() == part.creationTime) return &child;
  }
  return parent.child(part.rdn);
}

std::list<Entry>::iterator placeOf(const Entry& entry) {
  std::list<Entry>& siblings = entry.parent->children;
  return std::find_if(siblings.begin(), siblings.end(),
                      [&](const Entry& sibling) { return &sibling == &entry; });
}

}  // namespace

Directory::Directory(std::u16string treeName) {
  root_.rdn = std::move(treeName);
  root_.className = u"Tree";
  bySerial_[root_.serial] = &root_;
  addVerbFamilies(*this);
}

Entry& Directory::add(Entry& parent, std::u16string rdn, std::u16string className,
                      std::vector<Attribute> attributes) {
  const auto locked = lock();
  if (parent.child(rdn) != nullptr) throw Refusal{ERR_ENTRY_ALREADY_EXISTS};

  Entry& entry = parent.children.emplace_back();
  entry.rdn = std::move(rdn);
  entry.className = std::move(className);
  entry.attributes = std::move(attributes);
  if (entry.attribute(u"Object Class") == nullptr)
    entry.attributes.push_back(textAttribute(u"Object Class", {entry.className}, kClassSyntax));
  entry.serial = ++lastSerial_;
  entry.parent = &parent;
  bySerial_[entry.serial] = &entry;
  return entry;
}

Entry& Directory::add(std::u16string_view name, std::u16string className,
                      std::vector<Attribute> attributes) {
  const auto locked = lock();
  Path path = parseName(name);
  std::u16string rdn = std::move(path.back().rdn);
  path.pop_back();
  return add(at(path), std::move(rdn), std::move(className), std::move(attributes));
}

Entry& Directory::addAlias(std::u16string_view name, std::u16string target) {
  const auto locked = lock();
  Entry& alias = add(name, u"Alias");
  alias.aliasOf = std::move(target);
  return alias;
}

DirectoryServer& Directory::addServer(std::u16string_view name, ServerOptions options) {
  const auto locked = lock();
  Entry& entry = add(name, u"WRQ Server");
  giveServerKeys(*this, entry);
  options.verbs.treeName = root_.rdn;
  DirectoryServer& server =
      servers_.emplace_back(*this, entry, servers_.size() + 1, std::move(options));
  entry.attributes.push_back(
      {u"Network Address", kAddressSyntax, {Bytes{}.u32(TRANSPORT_TCP).counted(server.address())}});
  return server;
}

void Directory::addPartition(std::u16string_view root, std::vector<DirectoryServer*> servers) {
  const auto locked = lock();
  at(root).replicas = std::move(servers);
}

void Directory::remove(Entry& entry) {
  const auto locked = lock();
  forget(entry);
  entry.parent->children.erase(placeOf(entry));
}

void Directory::forget(const Entry& entry) {
  bySerial_.erase(entry.serial);
  for (const Entry& child : entry.children) forget(child);
}

void Directory::move(Entry& entry, Entry& newParent, std::u16string newRdn) {
  const auto locked = lock();
  const Entry* namesake = newParent.child(newRdn);
  if (namesake != nullptr && namesake != &entry) throw Refusal{ERR_ENTRY_ALREADY_EXISTS};
  newParent.children.splice(newParent.children.end(), entry.parent->children, placeOf(entry));
  entry.parent = &newParent;
  entry.rdn = std::move(newRdn);
}

std::vector<Entry*> Directory::follow(const Path& path) {
  const auto locked = lock();
  if (path.empty() || !(path[0].rdn.empty() || sameText(withoutType(path[0].rdn), root_.rdn)))
    return {};

  std::vector<Entry*> entries{&root_};
  while (entries.size() < path.size()) {
    Entry* next = childFor(*entries.back(), path[entries.size()]);
    if (next == nullptr) break;
    entries.push_back(next);
  }
  return entries;
}

Entry* Directory::find(const Path& path) {
  const std::vector<Entry*> entries = follow(path);
  return entries.empty() || entries.size() < path.size() ? nullptr : entries.back();
}

Entry& Directory::at(const Path& path) {
  Entry* entry = find(path);
  return entry != nullptr ? *entry : throw Refusal{ERR_NO_SUCH_ENTRY};
}

void Directory::on(Verb verb, DirectoryVerb handler) {
  const auto locked = lock();
  verbs_[verb] = std::move(handler);
}

DirectoryVerb Directory::handler(Verb verb) const {
  const auto locked = lock();
  const auto known = verbs_.find(verb);
  return known != verbs_.end() ? known->second : DirectoryVerb{};
}

}  // namespace vtx::test
