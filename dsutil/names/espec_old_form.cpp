// Entry specifiers as DN strings and tuned names.
#include "dsutil/names/dn_string.h"
#include "dsutil/names/espec.h"
#include "dsutil/names/espec_storage.h"
#include "dsutil/names/special_names.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// Any RDN of a parsed name, even with every unit escaped.
using EscapedRDNBuffer = std::array<char16_t, 2 * VTX_MAX_RDN_LENGTH + 1>;

// The units that a decoded name always has: its leading dot and its terminator.
constexpr size_t kFrameLength = 2;

int32_t writeTunedEntries(Writer& name, const PARSEDDN& parsed, const TIMESTAMP* timeStamps,
                          uint16_t type) {
  const uint32_t first = type == TUNED_PARTIAL ? 1 : 0;
  name.u16(kTunedMarker).u16(type).u32(parsed.count - first);
  for (uint32_t i = first; i < parsed.count; ++i) {
    EscapedRDNBuffer rdn;
    VTX_TRY(translateRDN(parsed.text(i), parsed.delims, rdn, DotDelims));
    writeTunedRDN(name, timeStamps[i], rdn.data());
  }
  return name.offset() > VTX_TUNED_NAME_SIZE ? DSMakeError(ERR_ILLEGAL_DS_NAME) : name.error();
}

int32_t writeTunedName(Writer& name, const char16_t* treeName, const ESpecTuned& tuned) {
  if (tuned.count == 0) return DSMakeError(ERR_INVALID_PARAMETER);
  PARSEDDN parsed;
  VTX_TRY(ParseDN(tuned.name, tuned.delimiters, &parsed));
  if (const char16_t* special = IsSpecialDN(kUpToTerminator, parsed.name, parsed.delims))
    return name.u16(kTunedMarker).u16(TUNED_PLAIN).string(special).error();

  if (treeName != nullptr && parsed.count > 0) {
    EscapedRDNBuffer ownTree;
    VTX_TRY(translateRDN(parsed.text(0), parsed.delims, ownTree, TypelessDotDelims));
    VTX_TRY(checkSameTree(treeName, ownTree.data()));
  }
  if (tuned.count != parsed.count) return DSMakeError(ERR_INVALID_PARAMETER);
  if (treeName != nullptr && tuned.count == 1) return name.text(rootName).error();
  if (tuned.timeStamps == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return writeTunedEntries(name, parsed, tuned.timeStamps,
                           treeName != nullptr ? TUNED_PARTIAL : TUNED_FULL);
}

// Null when the referrals lead nowhere.
const ESpec* behindReferrals(const ESpec* spec) {
  for (int depth = 1; spec != nullptr && depth <= VTX_MAX_ESPEC_DEPTH; ++depth) {
    if (spec->type != ESPEC_REFERRAL) return spec;
    spec = spec->referred.entry;
  }
  return nullptr;
}

ESpec readPlain(Reader& item, const char16_t* treeName, ESpecStorage& storage) {
  storage.take<char16_t>(kFrameLength);
  const WireString text = Reader{item}.string();
  if (text.empty() || text[0] == 0) {
    item.string();
    return {};
  }
  const size_t room = kFrameLength + (text.size() + DSunisize(treeName)) / sizeof(char16_t);
  auto* name = storage.take<char16_t>(room);
  if (name != nullptr) readDNString(item, treeName, {name, room});
  return especOfName(name);
}

// Spells out RDNs that come root first, in the dot notation: from the end of `name` to its start.
void spellOut(Reader rdns, uint32_t count, NameSpan name) {
  for (; count > 0; --count) {
    const WireString text = readTunedRDN(rdns).text;
    name = name.first(name.size() - text.length());
    copyBytes(name.data() + name.size(), text.bytes());
    name.back() = u'.';
    name = name.first(name.size() - 1);
  }
}

ESpec readTuned(Reader& rdns, bool partial, std::u16string_view treeName, ESpecStorage& storage) {
  const uint32_t count = rdns.u32();
  if (count > VTX_MAX_RDN_COUNT) rdns.fail();
  if (!rdns.ok()) return {};

  const Reader firstRDN = rdns;
  const uint32_t first = partial ? 1 : 0;
  auto* timeStamps = storage.take<TIMESTAMP>(first + count);
  if (partial) setIfWanted(timeStamps, {});
  size_t length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TunedRDN rdn = readTunedRDN(rdns);
    if (timeStamps != nullptr) timeStamps[first + i] = rdn.created;
    length += 1 + rdn.text.length();
  }

  if (!partial) treeName = {};
  const size_t room = length + kFrameLength + (treeName.empty() ? 0 : treeName.size() + 1);
  auto* name = storage.take<char16_t>(room);
  if (name == nullptr || !rdns.ok()) return {};

  spellOut(firstRDN, count, {name, length});
  NameBuilder ending{{name, room}, length};
  if (!treeName.empty()) ending.put(u'.').put(treeName);
  if (!partial || !treeName.empty() || count == 0) ending.put(u'.');
  rdns.check(ending.finish());
  return {.type = ESPEC_TUNED, .tuned = {first + count, timeStamps, nullptr, name}};
}

ESpec readOldDN(Reader& item, const char16_t* treeName, ESpecStorage& storage) {
  Reader name{Reader{item}.data()};
  if (name.u16() != kTunedMarker || name.remaining() <= sizeof(uint16_t))
    return readPlain(item, treeName, storage);

  ESpec spec{};
  const uint16_t type = name.u16();
  if (type == TUNED_PLAIN) {
    spec = readPlain(name, treeName, storage);
  } else if (type == TUNED_PARTIAL || type == TUNED_FULL) {
    spec = readTuned(name, type == TUNED_PARTIAL, textView(treeName), storage);
  } else {
    name.fail();
  }
  item.check(name.error()).data();
  return spec;
}

}  // namespace

void writeESpecAsOldDN(Writer& writer, const char16_t* treeName, const ESpec& spec) {
  const ESpec* entry = behindReferrals(&spec);
  if (entry == nullptr || entry->type > ESPEC_STAMPED) {
    writer.fail(ERR_INVALID_PARAMETER);
  } else if (entry->type == ESPEC_NONE) {
    writer.u32(0);
  } else if (entry->type == ESPEC_NAME) {
    const auto [delimiters, name] = entry->named;
    writeDNString(writer, treeName, textView(name) == utnDotVRoot ? nullptr : name, delimiters);
  } else if (entry->type == ESPEC_TUNED) {
    writer.sized([&] {
      writer.record(
          [&](Writer& name) { name.check(writeTunedName(name, treeName, entry->tuned)); });
    });
  } else {
    writer.fail(ERR_NAME_TYPE_NOT_SUPPORTED);
  }
}

uint32_t readESpecFromOldDN(Reader& reader, const char16_t* treeName, ESpec& spec,
                            ByteSpan buffer) {
  ESpecStorage storage{buffer};
  spec = readOldDN(reader, treeName, storage);
  reader.check(storage.error());
  return storage.needed();
}

}  // namespace vtx

using namespace vtx;

int32_t WPutESpecToOldDN(uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                         const ESpec* spec) {
  if (cursor == nullptr || limit == nullptr || spec == nullptr)
    return DSMakeError(ERR_INVALID_PARAMETER);
  return writeAt(cursor, limit,
                 [&](Writer& writer) { writeESpecAsOldDN(writer, treeName, *spec); });
}

int32_t WGetESpecFromOldDN(const uint8_t** cursor, const uint8_t* limit, const char16_t* treeName,
                           ESpec* spec, uint32_t bufferSize, void* buffer, uint32_t* needed) {
  return readAt(cursor, limit, [&](Reader& reader) {
    setIfWanted(needed, readESpecFromOldDN(reader, treeName, *spec, byteSpan(buffer, bufferSize)));
  });
}

int32_t WPutESpecToOldTune(const ESpec* spec, const char16_t* treeName, uint32_t bufferSize,
                           void* buffer) {
  if (spec == nullptr || spec->type != ESPEC_TUNED) return DSMakeError(ERR_INVALID_PARAMETER);
  Writer name{buffer, bufferSize};
  return writeTunedName(name, treeName, spec->tuned);
}
