#include "tests/support/directory/entry.h"

#include <algorithm>
#include <utility>

namespace vtx::test {
namespace {

constexpr uint32_t kFirstCreation = 1'700'000'000;

char16_t folded(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; }

bool sameRdn(std::u16string_view first, std::u16string_view second) {
  const bool typed = withoutType(first) != first && withoutType(second) != second;
  return typed ? sameText(first, second) : sameText(withoutType(first), withoutType(second));
}

}  // namespace

Attribute textAttribute(std::u16string name, const std::vector<std::u16string>& values,
                        uint32_t syntax) {
  Attribute attribute{std::move(name), syntax};
  for (const std::u16string& value : values) attribute.values.push_back(Bytes{}.text(value));
  return attribute;
}

Attribute numberAttribute(std::u16string name, uint32_t value) {
  return {std::move(name), kNumberSyntax, {Bytes{}.u32(value)}};
}

bool sameText(std::u16string_view first, std::u16string_view second) {
  return std::ranges::equal(first, second, {}, folded, folded);
}

std::u16string_view withoutType(std::u16string_view rdn) {
  const size_t separator = rdn.find(u'=');
  return separator == rdn.npos ? rdn : rdn.substr(separator + 1);
}

Entry* Entry::child(std::u16string_view wanted) {
  for (Entry& candidate : children) {
    if (sameRdn(candidate.rdn, wanted)) return &candidate;
  }
  return nullptr;
}

Attribute* Entry::attribute(std::u16string_view name) {
  return const_cast<Attribute*>(std::as_const(*this).attribute(name));
}

const Attribute* Entry::attribute(std::u16string_view name) const {
  for (const Attribute& candidate : attributes) {
    if (sameText(candidate.name, name)) return &candidate;
  }
  return nullptr;
}

const Entry& Entry::partitionRoot() const {
  return replicas.empty() && parent != nullptr ? parent->partitionRoot() : *this;
}

std::vector<const Entry*> Entry::lineage() const {
  std::vector<const Entry*> entries =
      parent != nullptr ? parent->lineage() : std::vector<const Entry*>{};
  entries.push_back(this);
  return entries;
}

Bytes Entry::creationTime() const { return Bytes{}.u32(kFirstCreation + serial).u16(1).u16(1); }

}  // namespace vtx::test
