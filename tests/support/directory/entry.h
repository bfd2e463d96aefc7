// The entries of the in-memory directory.
#pragma once

#include <any>
#include <list>
#include <map>
#include <typeindex>

#include "tests/support/bytes.h"

namespace vtx::test {

class DirectoryServer;

// Whatever a family of verbs keeps beside an entry, a server or the directory.
class Attachments {
 public:
  // The one T here, made on first use.
  template <class T>
  T& state() {
    std::any& slot = states_[typeid(T)];
    return slot.has_value() ? std::any_cast<T&>(slot) : slot.emplace<T>();
  }

 private:
  std::map<std::type_index, std::any> states_;
};

// The syntaxes that the directory itself uses.
inline constexpr uint32_t kNameSyntax = 1;
inline constexpr uint32_t kTextSyntax = 3;
inline constexpr uint32_t kNumberSyntax = 8;
inline constexpr uint32_t kAddressSyntax = 12;
inline constexpr uint32_t kClassSyntax = 20;

struct Attribute {
  std::u16string name;
  uint32_t syntax = 0;
  std::vector<Bytes> values;  // as on the wire, without the length that leads each
};

Attribute textAttribute(std::u16string name, const std::vector<std::u16string>& values,
                        uint32_t syntax = kTextSyntax);
Attribute numberAttribute(std::u16string name, uint32_t value);

// Whether two names are the same but for the case of ASCII letters.
bool sameText(std::u16string_view first, std::u16string_view second);

// "Ann" of "CN=Ann".
std::u16string_view withoutType(std::u16string_view rdn);

// An entry stays at its place in memory until it is removed, also when it moves in the tree.
struct Entry : Attachments {
  std::u16string rdn;  // typed and without escapes; the root's is the tree name
  std::u16string className;
  std::vector<Attribute> attributes;
  std::u16string aliasOf;  // the full name of the entry that an alias stands for
  std::string password;    // a user's

  // The servers that hold the partition which starts here, its master first. Empty within one.
  std::vector<DirectoryServer*> replicas;

  uint32_t serial = 0;  // unique; the entry's IDs and its creation time follow from it
  Entry* parent = nullptr;
  std::list<Entry> children;

  // Null when there is none. Types count only when both RDNs have one.
  Entry* child(std::u16string_view wanted);
  Attribute* attribute(std::u16string_view name);
  const Attribute* attribute(std::u16string_view name) const;

  const Entry& partitionRoot() const;
  // From the root down to this entry.
  std::vector<const Entry*> lineage() const;
  // The bytes of a TIMESTAMP.
  Bytes creationTime() const;
};

}  // namespace vtx::test
