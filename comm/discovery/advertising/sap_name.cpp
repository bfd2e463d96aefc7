#include "comm/discovery/advertising/sap_name.h"

#include "comm/discovery/advertising/referrals.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/text/code_page.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

constexpr size_t kTreeLength = VTX_MAX_TREE_NAME_LENGTH;
constexpr size_t kIpxSocketSize = 2;

// Guards the name. No lock is taken under it.
constinit CriticalSection sapNameLock;
std::array<char, kTreeLength + kIpxTextSize> defaultName;

// The address is read as 16-bit words, lowest bits first. Each character takes seven bits, and
// characters are taken from the bits that have come in while more than eight are held.
constexpr uint32_t kBitsPerWord = 16;
constexpr uint32_t kBitsPerCharacter = 7;
constexpr uint32_t kBitsHeldBack = 8;

// The character for the lowest seven bits.
char ipxCharacter(uint32_t bits) {
  struct Run {
    uint32_t first;
    uint32_t last;
  };
  constexpr Run kAlphabet[] = {{'@', 'Z'}, {0x80, 0xA9}, {0xC0, 0xFA}};

  uint32_t index = bits % (1u << kBitsPerCharacter);
  const Run* run = kAlphabet;
  for (; index > run->last - run->first; ++run) index -= run->last - run->first + 1;
  return static_cast<char>(run->first + index);
}

void writeIpxText(ByteView address, char* text) {
  uint32_t bits = 0;
  uint32_t held = 0;
  for (size_t offset = 0; offset < address.size(); offset += sizeof(uint16_t)) {
    bits |= uint32_t{load<uint16_t>(&address[offset])} << held;
    for (held += kBitsPerWord; held > kBitsHeldBack; held -= kBitsPerCharacter) {
      *text++ = ipxCharacter(bits);
      bits >>= kBitsPerCharacter;
    }
  }
  *text++ = ipxCharacter(bits);
  *text = '\0';
}

}  // namespace

int32_t startSapName() { return sapNameLock.create("DS_partSaSyncPrimv"); }

void stopSapName() { sapNameLock.destroy(); }

void setSapNameAddress(const Referral* referral) {
  const Lock lock{sapNameLock};
  InitIPXAddress(referral, &defaultName[kTreeLength], nullptr);
}

}  // namespace vtx

using namespace vtx;

int32_t SAPSetDefaultSAPName(const char16_t* dn) {
  std::array<char, kTreeLength> name{};
  if (dn != nullptr) {
    TreeNameBuffer tree;
    VTX_TRY(dnToPartialDot(dn, nullptr, {}, tree));
    VTX_TRY(DNToSAPName(dn, name.data()));
  }
  const Lock lock{sapNameLock};
  std::copy(name.begin(), name.end(), defaultName.begin());
  return 0;
}

int32_t SAPGetDefaultSAPName(uint32_t size, char* name) {
  if (size == 0) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  const Lock lock{sapNameLock};
  joinText({name, size}, {defaultName.data()});
  return 0;
}

int32_t DNToSAPName(const char16_t* dn, char* name) {
  PARSEDDN parsed;
  VTX_TRY(ParseDN(dn, nullptr, &parsed));
  parsed.count = std::min(parsed.count, 1u);
  DNBuffer tree;
  VTX_TRY(translateParsedDN(0, parsed, tree, SAPDelims));

  std::array<char, kTreeLength + 1> local;
  VTX_TRY(UniToLocal(kDefaultCodePage, kDefaultCountry, "~", Notation{SAPDelims}.escape(), &tree[1],
                     size32(local), local.data()));
  std::fill_n(name, kTreeLength, '_');
  std::string_view{DSstrupr(local.data())}.copy(name, kTreeLength);
  return 0;
}

int32_t InitIPXAddress(const Referral* referral, char* text, uint8_t* address) {
  std::array<uint8_t, ADDRESS_SIZE_IPX> ipx{};
  uint32_t length = size32(ipx);
  if (AddressFromReferral(referral, TRANSPORT_IPX, &length, ipx.data()) != 0)
    return DSMakeError(ERR_INVALID_TRANSPORT);

  writeIpxText(ipx, text);
  std::fill(ipx.end() - kIpxSocketSize, ipx.end(), 0);
  if (address != nullptr) copyBytes(address, ipx);
  return 0;
}
