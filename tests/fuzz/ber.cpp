// BER elements and the X.509 templates, as values from outside are taken apart: each element
// alone and by every template, and then each element inside it, as deep as certificates nest.
#include "vtx/ber.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/checks.h"

namespace {

using vtx::fuzz::require;

constexpr size_t kSlots = 10;
// Certificates nest no deeper than this.
constexpr int kMaxDepth = 8;

struct Bytes {
  const uint8_t* data;
  uint32_t size;

  bool holds(const KASN1Slot& slot) const {
    const auto* start = static_cast<const uint8_t*>(slot.data);
    return slot.length == 0 || (start >= data && start + slot.length <= data + size);
  }
};

// The single-element calls, each into a copy of exactly the room they are given.
void readElement(Bytes input) {
  const uint32_t length = KASN1_lengthBER(input.data, input.size);
  require(length <= input.size);
  KASN1Slot measured{nullptr, 0};
  const int32_t decoded = KASN1_decodeBERLen(input.data, input.size, &measured);
  require((decoded == 0) == (length != 0));
  if (decoded != 0) return;
  require(measured.length < length);

  const auto contents = std::make_unique<uint8_t[]>(measured.length);
  KASN1Slot slot{contents.get(), measured.length};
  require(KASN1_decodeBERLen(input.data, input.size, &slot) == 0);
  require(slot.length == measured.length);
  require(KASN1_compareBERLen(input.data, input.size, input.data, length) == 0);

  // Encoded again in the definite form, it compares equal to what it came from.
  const uint8_t tag = input.data[0];
  uint32_t size = 0;
  if (KASN1_encodeBER(&slot, &tag, nullptr, &size) != 0) return;
  const auto encoded = std::make_unique<uint8_t[]>(size);
  uint32_t room = size;
  require(KASN1_encodeBER(&slot, &tag, encoded.get(), &room) == 0 && room == size);
  const bool bitString = (tag & 0x1F) == 0x03;
  if (!bitString && (tag & 0x1F) != 0x1F) {
    require(KASN1_compareBERLen(input.data, length, encoded.get(), size) == 0);
  }
}

// Decodes by a template twice: copying into slots of exactly their capacity, and pointing into
// the input. Gives the fields that it found, or nothing.
bool readByTemplate(Bytes input, const KASN1Field* fields, KASN1Slot (&pointed)[kSlots]) {
  std::fill(std::begin(pointed), std::end(pointed), KASN1Slot{});
  if (KASN1_decodePtrLen(input.data, input.size, pointed, fields) != 0) return false;

  std::vector<std::unique_ptr<uint8_t[]>> copies;
  KASN1Slot copied[kSlots]{};
  uint32_t cursor = 0;
  KASN1_getNextField(nullptr, nullptr, nullptr, &cursor, fields);
  int32_t flag = 0;
  uint8_t tag = 0;
  while (KASN1Slot* slot = KASN1_getNextField(pointed, &flag, &tag, &cursor, fields)) {
    require(input.holds(*slot));
    const size_t index = static_cast<size_t>(slot - pointed);
    copies.push_back(std::make_unique<uint8_t[]>(slot->length));
    copied[index] = {copies.back().get(), slot->length};
  }
  require(flag == KASN1_END);
  require(KASN1_decodeLen(input.data, input.size, copied, fields) == 0);
  for (size_t index = 0; index < kSlots; ++index) {
    require(copied[index].length == pointed[index].length);
    if (pointed[index].length != 0)
      require(std::memcmp(copied[index].data, pointed[index].data, pointed[index].length) == 0);
  }

  uint32_t size = 0;
  if (KASN1_encode(pointed, nullptr, &size, fields) != 0) return true;
  const auto encoded = std::make_unique<uint8_t[]>(size);
  uint32_t room = size;
  require(KASN1_encode(pointed, encoded.get(), &room, fields) == 0 && room == size);
  require(KASN1_lengthBER(encoded.get(), size) == size);
  return true;
}

const KASN1Field* const kTemplates[] = {
    KASN1_SignedField,
    KASN1_TBSCertificateField,
    KASN1_AlgorithmIdentifierField,
    KASN1_ValidityField,
    KASN1_NameField,
    KASN1_AccessDescriptionField,
    KASN1_ExtensionField,
    KASN1_BasicConstraintsField,
    KASN1_AuthorityKeyIdentifierField,
    KASN1_DistributionPointField,
    KASN1_FBParameterField,
};

// An element by every template, and each element inside it in turn, as deep as certificates go.
void readValue(Bytes input, int depth) {
  readElement(input);
  KASN1Slot fields[kSlots]{};
  for (const KASN1Field* shape : kTemplates) readByTemplate(input, shape, fields);
  // A template names its value by one identifier octet: no high tag number, which takes more.
  if (depth == kMaxDepth || input.size == 0 || (input.data[0] & 0x20) == 0 ||
      (input.data[0] & 0x1F) == 0x1F)
    return;

  // The first elements inside, whatever they are.
  KASN1Field children[kSlots + 1];
  for (uint32_t index = 0; index < kSlots; ++index)
    children[index] = {index, KASN1_ANY, KASN1_OPTIONAL};
  children[kSlots] = {0, input.data[0], KASN1_END};
  if (!readByTemplate(input, children, fields)) return;
  for (const KASN1Slot& child : fields) {
    if (child.length != 0)
      readValue({static_cast<const uint8_t*>(child.data), child.length}, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  readValue({data, static_cast<uint32_t>(size)}, 0);
  return 0;
}
