// Names on the wire: DN strings, entry specifiers in both forms and tuned names, read as the
// library reads them and as a context hands them to its caller. The same bytes also go the other
// way, as a caller's name that a context writes into a request.
//
// Input: a byte of options, the size of the buffer for what a specifier points to (in units of
// 8 bytes), and then the bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "dclient/core/names/name_cursors.h"
#include "dclient/core/names/tuned_names.h"
#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"
#include "dsutil/names/tuned_name.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/started_library.h"
#include "vtx/caller_form.h"

namespace vtx::test {
namespace {

enum Option : uint8_t {
  // The two lowest bits choose one of the contexts.
  OPTION_UNICODE = 0x04,
  OPTION_TUNED = 0x08,
  OPTION_ESCAPE_UNMAPPABLE = 0x10,
  OPTION_TREE_NAME = 0x20,  // the tree that both sides take for granted
  OPTION_ESPEC_ON_WIRE = 0x40,
};

constexpr char16_t kTreeName[] = u"TREE";

// Contexts that differ in their base and delimiters.
struct Setup {
  StartedLibrary library;
  ScriptedServer server{{}, {.record = false}};
  std::array<ContextHandle, 3> contexts{library.connectedContext(server),
                                        library.connectedContext(server),
                                        library.connectedContext(server)};

  Setup() {
    DDCSetContextFlags(contexts[1], CTX_UNICODE, 0);
    DDCSetContextFlags(contexts[2], CTX_UNICODE, 0);
    if (DDCSetContextBaseDN(contexts[1], u".O=Sales.TREE.", DotDelims) != 0 ||
        DDCSetContextBaseDN(contexts[2], u"\\TREE\\Sales\\East", TypelessSlashDelims) != 0) {
      __builtin_trap();
    }
  }
};

// Exactly `size` bytes, so that a write or a read beyond them shows.
struct Exact {
  explicit Exact(size_t size) : bytes(size) {}
  template <class T = uint8_t>
  T* as() {
    return reinterpret_cast<T*>(bytes.data());
  }
  uint8_t* end() { return bytes.data() + bytes.size(); }
  std::vector<uint8_t> bytes;
};

void mustBeWithin(const uint8_t* cursor, const Bytes& bytes) {
  fuzz::require(cursor >= bytes.data() && cursor <= bytes.data() + bytes.size());
}

// A reader that fails leaves the cursor; one that succeeds moves it within the bytes.
template <class Read>
void read(const Bytes& bytes, Read read) {
  const uint8_t* cursor = bytes.data();
  const int32_t result = read(&cursor, bytes.data() + bytes.size());
  mustBeWithin(cursor, bytes);
  fuzz::require(result == 0 || cursor == bytes.data());
}

bool within(const void* pointer, size_t size, Exact& buffer) {
  const auto* start = static_cast<const uint8_t*>(pointer);
  return start >= buffer.bytes.data() && start + size <= buffer.end();
}

void checkSpecifier(const ESpec& spec, Exact& storage) {
  const char16_t* name = nullptr;
  const char16_t* delimiters = nullptr;
  const TIMESTAMP* stamps = nullptr;
  if (SetResolvableEspecData(&spec, &name, &delimiters, &stamps) == 0 && name != nullptr)
    fuzz::require(within(name, sizeof(char16_t), storage));
  // A specifier from a reply may go back to a server, in either form.
  std::array<uint8_t, 8192> encoded;
  for (const char16_t* tree : {static_cast<const char16_t*>(nullptr), kTreeName}) {
    uint8_t* cursor = encoded.data();
    WPutESpec(&cursor, encoded.data() + encoded.size(), &spec);
    cursor = encoded.data();
    WPutESpecToOldDN(&cursor, encoded.data() + encoded.size(), tree, &spec);
    Exact tuned{VTX_TUNED_NAME_SIZE};
    WPutESpecToOldTune(&spec, tree, size32(tuned.bytes), tuned.as());
  }
}

void readFromWire(const Bytes& bytes, uint8_t options, uint32_t storageSize) {
  const char16_t* tree = (options & OPTION_TREE_NAME) != 0 ? kTreeName : nullptr;
  read(bytes, [&](auto cursor, auto limit) {
    Exact out{VTX_DN_SIZE};
    return WGetDNString(cursor, limit, tree, out.as<char16_t>());
  });
  for (const bool oldForm : {false, true}) {
    read(bytes, [&](auto cursor, auto limit) {
      Exact storage{storageSize};
      ESpec spec{};
      uint32_t needed = 0;
      const int32_t result =
          oldForm
              ? WGetESpecFromOldDN(cursor, limit, tree, &spec, storageSize, storage.as(), &needed)
              : WGetESpec(cursor, limit, &spec, storageSize, storage.as(), &needed);
      if (result == 0) {
        fuzz::require(needed <= storageSize);
        checkSpecifier(spec, storage);
      }
      return result;
    });
  }
  read(bytes, [&](auto cursor, auto limit) {
    uint32_t type = 0;
    IsWTunedName(cursor, limit, &type);
    Exact rdn{VTX_RDN_SIZE};
    TIMESTAMP created{};
    return WGetTunedRDN(cursor, limit, *cursor, &created, rdn.as<char16_t>());
  });
}

// A tuned name as a server's reply leaves it in an area of the largest size.
void convertTunedName(const Bytes& bytes, uint8_t options) {
  Exact name{VTX_TUNED_NAME_SIZE};
  std::copy_n(bytes.begin(), std::min(bytes.size(), name.bytes.size()), name.bytes.begin());

  Exact text{VTX_DN_SIZE};
  TuneToStandardDN(name.as(), text.as<char16_t>());
  Exact partial{VTX_TUNED_NAME_SIZE};
  Exact tree{VTX_TREE_NAME_SIZE};
  FullToPartialTune(name.as(), partial.as(), tree.as<char16_t>());
  Exact full{VTX_TUNED_NAME_SIZE};
  PartialToFullTune(name.as(), kTreeName, full.as());
  Exact merged{VTX_TUNED_NAME_SIZE};
  MergeTunes(options % 4, name.as(), name.as(), merged.as());

  ESpec spec{};
  Exact area{8 * 130 + VTX_DN_SIZE + 4};
  if (FullToESpec(name.as(), &spec, size32(area.bytes), area.as()) == 0) {
    fuzz::require(within(spec.tuned.name, sizeof(char16_t), area) &&
                  within(spec.tuned.timeStamps, spec.tuned.count * sizeof(TIMESTAMP), area));
  }
}

void setForm(ContextHandle context, uint8_t options) {
  const auto flag = [&](Option option, uint32_t contextFlag) {
    return (options & option) != 0 ? contextFlag : 0;
  };
  const uint32_t wanted = flag(OPTION_UNICODE, CTX_UNICODE) | flag(OPTION_TUNED, CTX_TUNED_NAMES) |
                          flag(OPTION_ESCAPE_UNMAPPABLE, CTX_ESCAPE_UNMAPPABLE) |
                          flag(OPTION_ESPEC_ON_WIRE, CTX_ESPEC_ON_WIRE);
  constexpr uint32_t kAll =
      CTX_UNICODE | CTX_TUNED_NAMES | CTX_ESCAPE_UNMAPPABLE | CTX_ESPEC_ON_WIRE;
  DDCSetContextFlags(context, wanted, kAll & ~wanted);
}

void readForCaller(ContextHandle context, const Bytes& bytes, bool unicode) {
  read(bytes, [&](auto cursor, auto limit) {
    uint32_t size = 0;
    const int32_t measured = DDCWGetDNMaxSize(context, *cursor, limit, &size);
    Exact name{measured == 0 ? size : uint32_t{VTX_TUNED_NAME_SIZE}};
    return DDCWGetDN(context, cursor, limit, name.as());
  });
  read(bytes, [&](auto cursor, auto limit) {
    Exact rdn{unicode ? VTX_RDN_SIZE : VTX_LOCAL_RDN_SIZE};
    return DDCWGetRDN(context, cursor, limit, rdn.as());
  });
  read(bytes, [&](auto cursor, auto limit) {
    uint32_t size = 0;
    const int32_t measured = DDCWGetStringMaxSize(context, *cursor, limit, &size);
    Exact string{measured == 0 ? size : 1};
    return DDCWGetString(context, cursor, limit, size32(string.bytes), string.as());
  });
  read(bytes, [&](auto cursor, auto limit) {
    Exact area{VTX_TUNED_NAME_SIZE + 64};
    uint8_t* top = area.end();
    const int32_t result = DCBufferDN(context, cursor, limit, area.as(), &top);
    fuzz::require(top >= area.as() && top <= area.end());
    return result;
  });
}

// The same bytes as a caller's name: terminated text of the context's form, or a tuned name. A
// caller's tuned name is trusted to be whole, as one from a reply is, so a broken one is left out.
void writeForCaller(ContextHandle context, const Bytes& bytes, bool unicode) {
  const bool tuned = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF;
  const size_t unit = unicode ? 2 : 1;
  Exact name{tuned ? size_t{VTX_TUNED_NAME_SIZE} : bytes.size() - bytes.size() % unit + unit};
  std::copy_n(bytes.begin(), std::min(bytes.size(), name.bytes.size() - (tuned ? 0 : unit)),
              name.bytes.begin());
  if (tuned && tunedNameSize(name.bytes) == kMalformedName) return;

  std::array<uint8_t, 4096> request;
  for (const bool rdn : {false, true}) {
    uint8_t* cursor = request.data();
    rdn ? DDCWPutRDN(context, &cursor, request.data() + request.size(), name.as())
        : DDCWPutDN(context, &cursor, request.data() + request.size(), 0, name.as());
    fuzz::require(cursor >= request.data() && cursor <= request.data() + request.size());
  }
  Exact full{VTX_TUNED_NAME_SIZE};
  DDCStandardizeDN(context, name.as(), 0, full.as<char16_t>());
}

}  // namespace
}  // namespace vtx::test

using namespace vtx;
using namespace vtx::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = fuzz::lasting<Setup>();
  if (size <= 2) return 0;
  const uint8_t options = data[0];
  const Bytes bytes(data + 2, size - 2);
  readFromWire(bytes, options, data[1] * 8U);
  convertTunedName(bytes, options);

  const ContextHandle context = setup.contexts[options % 4 % setup.contexts.size()];
  setForm(context, options);
  readForCaller(context, bytes, (options & OPTION_UNICODE) != 0);
  writeForCaller(context, bytes, (options & OPTION_UNICODE) != 0);
  return 0;
}
