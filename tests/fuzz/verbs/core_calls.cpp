// The calls of the client core that ask a server about itself or an entry: ping, entry
// information, the server's name and addresses, and resolving names.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dclient/core/server/entry_info.h"
#include "dsutil/bytes.h"
#include "tests/fuzz/verbs/harness.h"
#include "vtx/connect.h"
#include "vtx/entry_info.h"
#include "vtx/ping.h"
#include "vtx/resolve.h"
#include "vtx/server_info.h"

namespace vtx::fuzz {
namespace {

// The three masks sort the fields by how they lie in a record: an aligned pointer to text, twelve
// bytes, or four bytes. lookAtPing steps by these shapes, so a field that a call asks for must
// stand in one of them. One that stands in none is passed over without moving the offset, and what
// follows it would be read from the wrong place.
constexpr uint32_t kPingStrings =
    PING_TREE_NAME_8 | PING_TREE_NAME | PING_STRING_1 | PING_STRING_2 | PING_STRING_3;
constexpr uint32_t kPingTriples = PING_TRIPLE_1 | PING_TRIPLE_2;
constexpr uint32_t kPingNumbers = PING_RETURNED_FIELDS | PING_NUMBER_1 | PING_BUILD |
                                  PING_NUMBER_2 | PING_NUMBER_3 | PING_NUMBER_4 | PING_NUMBER_5 |
                                  PING_NUMBER_6 | PING_NUMBER_7;

// Checks a ping record of the fields in `mask`.
void lookAtPing(const Context& context, const void* buffer, uint32_t size, uint32_t mask) {
  const Area area = areaOf(buffer, size);
  const auto* at = static_cast<const uint8_t*>(buffer);
  size_t offset = 0;
  // Fields lie in the record in the order of their bits, lowest first, and a field left out of the
  // mask takes no room.
  for (uint32_t field = PING_RETURNED_FIELDS; field <= PING_STRING_3; field <<= 1) {
    if ((mask & field) == 0) continue;
    if ((field & kPingStrings) != 0) {
      // Rounds up to the next place for a pointer. With pointers of eight bytes an offset of 12
      // becomes 16, while 16 stays as it is.
      offset = (offset + alignof(void*) - 1) & ~(alignof(void*) - 1);
      if (offset + sizeof(void*) > size) fail("a ping record runs past its buffer");
      const void* text = nullptr;
      // Copies the pointer out byte by byte, so the read does not depend on how the buffer itself
      // is aligned.
      std::memcpy(&text, at + offset, sizeof text);
      if (field == PING_TREE_NAME_8) {
        if (text == nullptr) fail("no 8-bit tree name");
        // This name ends at a single zero byte even if the context works in Unicode, so it is read
        // through a second Context on the same handle. The handle is still freed just once, by
        // runVerbCall.
        const Context bytes{context.handle(), false};
        lookAtText(bytes, text, area);
      } else {
        lookAtText(context, text, area);
      }
      offset += sizeof text;
    } else if ((field & (kPingNumbers | kPingTriples)) != 0) {
      const size_t length = (field & kPingTriples) != 0 ? 12 : 4;
      if (offset + length > size) fail("a ping record runs past its buffer");
      lookAt(at + offset, length);
      offset += length;
    }
  }
}

constexpr uint32_t kEntryMask = ENTRY_RETURNED_FIELDS | ENTRY_FLAGS | ENTRY_TIME_STAMP_1 |
                                ENTRY_CLASS_1 | ENTRY_RDN | ENTRY_DN | ENTRY_OTHER_DN_1 |
                                ENTRY_OPTIONAL_NUMBER_1 | ENTRY_OPTIONAL_DN_1 |
                                ENTRY_OPTIONAL_NUMBER_6;

// The buffer has exactly the size that the call is told, so the area given to lookAtEntry is also
// the limit the call had to keep. A call that fails leaves nothing to look at.
void entryInfo(const Context& c, uint32_t mask, uint32_t size) {
  std::vector<uint8_t> buffer(size);
  if (DDCGetEntryInfo(c, mask, size, buffer.data()) == 0)
    lookAtEntry(c, buffer.data(), mask, areaOf(buffer.data(), buffer.size()));
}

void lookAtAddresses(uint32_t count, const NCADDRESS* addresses,
                     const std::vector<uint8_t>& buffer) {
  // With no addresses the pointer is not examined, so it may still be the null that the caller
  // set.
  if (count == 0) return;
  const auto* start = reinterpret_cast<const uint8_t*>(addresses);
  const uint8_t* end = buffer.data() + buffer.size();
  // The whole array is checked before its first element is read, and each element's own data after
  // that.
  if (start < buffer.data() || start + count * sizeof(NCADDRESS) > end)
    fail("the addresses lie outside the buffer");
  for (uint32_t i = 0; i < count; ++i) {
    const NCADDRESS& address = addresses[i];
    // An address of length zero may carry any pointer, as nothing is read through it.
    if (address.length == 0) continue;
    if (address.data < buffer.data() || address.data + address.length > end)
      fail("an address lies outside the buffer");
    lookAt(address.data, address.length);
  }
}

ESpec namedSpec() {
  ESpec spec{};
  spec.type = ESPEC_NAME;
  // The literal lives as long as the process, so the returned copy may keep pointing to it. FUZZ
  // is the tree name that the harness gives its model contexts in their first ping.
  spec.named = {nullptr, u".CN=Eve.OU=East.O=Sales.T=FUZZ."};
  return spec;
}

const TIMESTAMP kTimeStamps[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}};

ESpec tunedSpec() {
  ESpec spec{};
  spec.type = ESPEC_TUNED;
  // The count must match both the array and the name: three time stamps for CN=Eve, O=Sales and
  // T=FUZZ. The array is static because the returned specifier only points to it.
  spec.tuned = {3, kTimeStamps, nullptr, u".CN=Eve.O=Sales.T=FUZZ."};
  return spec;
}

void serverName(const Context& c) {
  // Sized for a tuned name, since the same function also runs with tuned names switched on.
  std::vector<uint8_t> name(VTX_TUNED_NAME_SIZE);
  std::vector<uint8_t> referral(64);
  uint32_t size = 0;
  const int32_t result = DDCGetServerName(c, name.data(), size32(referral), &size,
                                          reinterpret_cast<Referral*>(referral.data()));
  if (result != 0) return;
  lookAtText(c, name.data(), areaOf(name.data(), name.size()));
  // Holding the size to the 64 bytes of room first keeps the last lookAt inside the vector. The
  // reported size must then agree with the one worked out from the referral itself.
  if (size > referral.size()) fail("a referral larger than its room");
  if (SizeOfReferral(reinterpret_cast<const Referral*>(referral.data())) != size)
    fail("a referral of another size");
  lookAt(referral.data(), size);
}

// runVerbCall picks an entry by its position, modulo the number of entries, so a saved input
// depends on both. With these 15 calls a first byte of 32 gives 16 % 15, the second entry; with a
// sixteenth call added it would give the first.
const VerbCall kCalls[] = {
    {"ping",
     [](const Context& c) {
       uint32_t build = 0;
       uint32_t number1 = 0;
       uint32_t number2 = 0;
       // One more than the longest name, for the ending zero. Both arrays start as zeros, so the
       // searches below fail only if the call has overwritten every one of them.
       std::array<char, VTX_MAX_TREE_NAME_LENGTH + 1> name8{};
       std::array<char16_t, VTX_MAX_TREE_NAME_LENGTH + 1> name{};
       if (DDCPing(c, &build, &number1, name8.data(), &number2, name.data()) == 0) {
         if (std::memchr(name8.data(), 0, name8.size()) == nullptr) fail("an unended tree name");
         if (std::find(name.begin(), name.end(), u'\0') == name.end()) fail("an unended tree name");
       }
       // Asks again with all but one result left out, to run the paths for null pointers. It takes
       // its replies from where the first ping stopped in the input.
       DDCPing(c, &build, nullptr, nullptr, nullptr, nullptr);
     }},
    {"ping for fields",
     [](const Context& c) {
       const uint32_t mask = PING_RETURNED_FIELDS | PING_BUILD | PING_NUMBER_3 | PING_TRIPLE_1 |
                             PING_TRIPLE_2 | PING_NUMBER_7 | kPingStrings;
       std::vector<uint8_t> buffer(400);
       if (DDCPingEx(c, mask, size32(buffer), buffer.data()) == 0)
         lookAtPing(c, buffer.data(), size32(buffer), mask);
     }},
    {"ping into a small buffer",
     [](const Context& c) {
       const uint32_t mask = PING_BUILD | PING_TREE_NAME;
       // With pointers of eight bytes, the number and the aligned pointer take at most 16 of the
       // 40 bytes. That leaves 24 for the name, or eleven UTF-16 units and their zero, so longer
       // names meet the limit.
       std::vector<uint8_t> buffer(40);
       if (DDCPingEx(c, mask, size32(buffer), buffer.data()) == 0)
         lookAtPing(c, buffer.data(), size32(buffer), mask);
     }},
    {"entry information",
     [](const Context& c) {
       entryInfo(c, kEntryMask, 1200);
       entryInfo(c, ENTRY_RDN | ENTRY_NUMBER_7 | ENTRY_OPTIONAL_DN_2, 60);
     }},
    {"entry information with tuned names",
     [](const Context& c) {
       // The second argument sets flags and the third clears them. Nothing needs restoring, as the
       // context is a copy that lasts for one input.
       DDCSetContextFlags(c, CTX_TUNED_NAMES, CTX_TYPED_NAMES);
       entryInfo(c, kEntryMask, 4000);
     }},
    {"entry specifier",
     [](const Context& c) {
       ESpec spec{};
       std::vector<uint8_t> area(VTX_TUNED_NAME_SIZE);
       if (DCGetESpec(c, &spec, size32(area), area.data()) != 0) return;
       // The name may come tuned, with a time stamp for each RDN, or empty.
       const Context unicode{c.handle(), true};
       const Area within = areaOf(area.data(), area.size());
       if (spec.type == ESPEC_NAME) {
         // Read in units of two bytes whichever form the input chose for the context, hence the
         // separate Context on the same handle.
         lookAtText(unicode, spec.named.name, within);
       } else if (spec.type == ESPEC_TUNED) {
         lookAtText(unicode, spec.tuned.name, within);
         // Without time stamps the pointer is left alone, as it need not point anywhere.
         if (spec.tuned.count > 0) {
           const auto* stamps = reinterpret_cast<const uint8_t*>(spec.tuned.timeStamps);
           if (stamps < area.data() ||
               stamps + spec.tuned.count * sizeof(TIMESTAMP) > area.data() + area.size())
             fail("time stamps lie outside the area");
           lookAt(stamps, spec.tuned.count * sizeof(TIMESTAMP));
         }
       } else if (spec.type != ESPEC_NONE) {  // an empty name
         fail("the entry's DN is no name");
       }
     }},
    {"server name", serverName},
    {"server name with tuned names", withTunedNames<serverName>},
    {"resolve",
     [](const Context& c) {
       // The result of a resolve is not examined. What is tested is that the call copes with any
       // reply, and agent reads every byte of the requests it sends.
       DDCResolveName(c, RESOLVE_WRITABLE_OR_SPARSE, c.text(u"CN=Eve.OU=East.O=Sales"));
     }},
    {"resolve at the server",
     [](const Context& c) {
       DDCSetContextFlags(c, CTX_SERVER_WALKS, 0);
       DDCResolveName(c, RESOLVE_READABLE | RESOLVE_FOLLOW_ALIASES, c.text(u"CN=Eve.O=Sales"));
     }},
    {"resolve with a constraint",
     [](const Context& c) {
       const uint32_t accepted[] = {40000};
       const uint32_t refused[] = {100};
       // These names follow the context's form through c.text, while the name in namedSpec is
       // UTF-16 for both forms. The constraint only points to the arrays, so they have to live
       // until the call returns.
       const void* classes[] = {c.text(u"User"), c.text(u"CN"), nullptr, nullptr};
       const DCResolverConstraint constraint{
           CONSTRAINT_CLASSES, RESOLVE_READABLE, 300, 1, accepted, 1, refused, 0, nullptr, classes};
       const ESpec spec = namedSpec();
       DDCResolveWithConstraint(c, &constraint, &spec);
     }},
    {"resolve a tuned name",
     [](const Context& c) {
       const ESpec spec = tunedSpec();
       DCResolverConstraint constraint{};
       constraint.type = CONSTRAINT_PLAIN;
       constraint.flags = RESOLVE_READABLE;
       DDCResolveWithConstraint(c, &constraint, &spec);
       // The same constraint serves again with only its flags changed; its other fields stay zero
       // from the initialization.
       constraint.flags = RESOLVE_ENTRY_ID;
       DDCResolveWithConstraint(c, &constraint, &spec);
     }},
    {"name to ID",
     [](const Context& c) {
       DDCNameToID(c, RESOLVE_ENTRY_ID, c.text(u"CN=Eve.O=Sales"));
       DDCNameToID(c, RESOLVE_ENTRY_ID | RESOLVE_NOT_LOCAL, c.text(u"CN=Eve.O=Sales"));
     }},
    {"addresses of an entry",
     [](const Context& c) {
       const DCVersionConstraint constraint{RESOLVE_READABLE, 0, 0, nullptr, 0, nullptr};
       const ESpec spec = namedSpec();
       std::vector<uint8_t> buffer(200);
       // Count and pointer start out empty, so a call that succeeds without setting them passes
       // lookAtAddresses as a list of none.
       uint32_t count = 0;
       NCADDRESS* addresses = nullptr;
       uint32_t info = 0;
       if (DDCGetAddressesOfEntry(c, &constraint, &spec, size32(buffer), buffer.data(), &count,
                                  &addresses, &info) == 0)
         lookAtAddresses(count, addresses, buffer);
     }},
    {"connect to a server by name",
     [](const Context& c) { DDCConnectToServerByName(c, c.text(u"CN=Alpha.O=Servers")); }},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
