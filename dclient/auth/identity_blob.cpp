#include "dclient/auth/identity_blob.h"

#include <algorithm>

#include "crypto/blob.h"
#include "dsutil/names/special_names.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

constexpr size_t kSectionCount = 4;
using Offsets = std::array<uint32_t, kSectionCount + 1>;

const void* takeBlob(Reader& sections, uint32_t size) {
  const ByteView bytes = sections.bytes(size);
  if (bytes.empty()) return nullptr;
  if (!holdsBlob(bytes)) sections.fail();
  return bytes.data();
}

}  // namespace

bool IdentityParts::isPublic() const { return sameName(textView(treeName), publicName); }

int32_t packIdentity(const IdentityParts& parts, Secret& blob) {
  const std::array<ByteView, kSectionCount> sections{
      byteView(parts.treeName, DSunisize(parts.treeName)), blobBytes(parts.credential),
      blobBytes(parts.signature), blobBytes(parts.publicKey)};
  Offsets offsets{sizeof(Offsets)};
  for (size_t i = 0; i < kSectionCount; ++i) offsets[i + 1] = offsets[i] + size32(sections[i]);

  VTX_TRY(blob.allocate(offsets.back()));
  Writer writer{blob};
  writer.value(offsets);
  for (const ByteView section : sections) writer.bytes(section);
  return writer.error();
}

int32_t unpackIdentity(ByteView blob, IdentityParts& parts) {
  Reader sections{blob};
  const auto offsets = sections.value<Offsets>();
  const auto [name, credential, signature, publicKey, end] = offsets;
  if (name != sizeof(Offsets) || credential == name || !std::ranges::is_sorted(offsets)) {
    sections.fail();
  }

  parts.treeName = reinterpret_cast<const char16_t*>(sections.position());
  sections.text(credential - name);
  parts.credential = takeBlob(sections, signature - credential);
  parts.signature = takeBlob(sections, publicKey - signature);
  parts.publicKey = takeBlob(sections, end - publicKey);
  return sections.errorAs(ERR_INVALID_IDENTITY);
}

}  // namespace vtx
