#include "dclient/core/names/tuned_names.h"

#include "dsutil/names/translate.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

void copyTunedRDN(Writer& writer, Reader& name) {
  const TunedRDN rdn = readTunedRDN(name);
  writer.check(name.error()).align().u32(0).timeStamp(rdn.created);
  writer.u32(rdn.text.size()).bytes(rdn.text.bytes()).u16(0);
}

// A tuned name in memory, read as far as its first RDN. An error stays in `rdns`.
struct OpenedName {
  explicit OpenedName(const void* name) : rdns(name, name == nullptr ? 0 : VTX_TUNED_NAME_SIZE) {
    if (rdns.u16() != kTunedMarker) rdns.fail();
    type = rdns.u16();
    if (type == TUNED_PARTIAL || type == TUNED_FULL) count = rdns.u32();
  }

  void copyTo(Writer& writer, uint32_t rdnCount) {
    for (; rdnCount > 0 && writer.ok(); --rdnCount) copyTunedRDN(writer, rdns);
  }

  Reader rdns;
  uint16_t type = TUNED_PLAIN;
  uint32_t count = 0;
};

int32_t asInvalidName(int32_t result) {
  return result == 0 ? 0 : DSMakeError(ERR_INVALID_PARAMETER);
}

// Appends the next RDN in another notation, and gives its time stamp.
TIMESTAMP translateTunedRDN(Reader& name, NameBuilder& out, const char16_t* notation) {
  const TunedRDN rdn = readTunedRDN(name);
  RDNBuffer text;
  if (name.check(rdn.text.copyTo(text)).ok())
    name.check(appendRDN(out, text.data(), DotDelims, notation));
  return rdn.created;
}

// `timeStamps` is null, or has room for one of each RDN.
int32_t spellOut(OpenedName name, char16_t* dn, TIMESTAMP* timeStamps) {
  const char16_t separator = Notation{SlashDelims}.separator();
  NameBuilder text{withinDNLimit(unsizedName(dn))};
  if (name.count == 0) text.put(separator);
  for (uint32_t i = 0; i < name.count && name.rdns.ok(); ++i) {
    const TIMESTAMP created = translateTunedRDN(name.rdns, text.put(separator), SlashDelims);
    if (timeStamps != nullptr) timeStamps[i] = created;
  }
  return name.rdns.check(text.finish()).errorAs(ERR_INVALID_PARAMETER);
}

void writeMerged(Writer& merged, uint32_t keep, OpenedName current, OpenedName fetched) {
  const uint32_t borrowed = fetched.type == TUNED_PARTIAL ? 1 : 0;
  if (keep > current.count || borrowed > current.count) merged.fail(ERR_INVALID_PARAMETER);
  merged.u16(kTunedMarker).u16(TUNED_FULL).u32(borrowed + fetched.count + keep);
  OpenedName{current}.copyTo(merged, borrowed);
  fetched.copyTo(merged, fetched.count);
  for (uint32_t i = keep; i < current.count && current.rdns.ok(); ++i) readTunedRDN(current.rdns);
  current.copyTo(merged, keep);
}

}  // namespace

void writeFullTune(Writer& full, Reader partial, const char16_t* treeName) {
  const bool isPartial = partial.u16() == kTunedMarker && partial.u16() == TUNED_PARTIAL;
  const uint32_t count = isPartial ? partial.u32() : 0;
  if (!isPartial || count > VTX_MAX_RDN_COUNT) full.fail(ERR_INVALID_PARAMETER);

  full.check(partial.error()).u16(kTunedMarker).u16(TUNED_FULL).u32(count + 1);
  writeTunedRDN(full, ZeroTimeStamp, treeName);
  for (uint32_t left = count; left > 0 && full.ok(); --left) copyTunedRDN(full, partial);
}

}  // namespace vtx

using namespace vtx;

int32_t PartialToFullTune(const void* partial, const char16_t* treeName, void* full) {
  Writer writer{full, VTX_TUNED_NAME_SIZE};
  writeFullTune(writer, Reader{partial, VTX_TUNED_NAME_SIZE}, treeName);
  return writer.error();
}

int32_t FullToPartialTune(const void* full, void* partial, char16_t* treeName) {
  OpenedName name{full};
  if (name.type != TUNED_FULL || name.count == 0) name.rdns.fail();
  TreeNameBuffer unwanted;
  NameBuilder tree{{treeName != nullptr ? treeName : unwanted.data(), unwanted.size()}};
  translateTunedRDN(name.rdns, tree, TypelessDotDelims);
  if (treeName != nullptr) name.rdns.check(tree.finish());
  VTX_TRY(name.rdns.errorAs(ERR_INVALID_PARAMETER));
  if (partial == nullptr) return 0;

  Writer writer{partial, VTX_TUNED_NAME_SIZE};
  name.copyTo(writer.u16(kTunedMarker).u16(TUNED_PARTIAL).u32(name.count - 1), name.count - 1);
  return asInvalidName(writer.error());
}

int32_t TuneToStandardDN(const void* tuned, char16_t* dn) {
  OpenedName name{tuned};
  if (name.type == TUNED_FULL) return spellOut(name, dn, nullptr);
  if (name.type != TUNED_PLAIN) name.rdns.fail();
  const WireString text = name.rdns.string();
  VTX_TRY(name.rdns.errorAs(ERR_INVALID_PARAMETER));
  return text.copyTo(withinDNLimit(unsizedName(dn)));
}

int32_t FullToESpec(const void* full, ESpec* specifier, uint32_t size, void* area) {
  const OpenedName name{full};
  if (name.type != TUNED_FULL) return DSMakeError(ERR_INVALID_PARAMETER);
  if (size <= uint64_t{name.count} * sizeof(TIMESTAMP) + VTX_DN_SIZE)
    return DSMakeError(ERR_INSUFFICIENT_BUFFER);

  auto* timeStamps = static_cast<TIMESTAMP*>(area);
  auto* dn = reinterpret_cast<char16_t*>(timeStamps + name.count);
  *specifier = {.type = ESPEC_TUNED, .tuned = {name.count, timeStamps, SlashDelims, dn}};
  return spellOut(name, dn, timeStamps);
}

int32_t MergeTunes(uint32_t keep, const void* current, const void* fetched, void* merged) {
  const OpenedName currentName{current};
  const OpenedName fetchedName{fetched};
  if (!currentName.rdns.ok() || !fetchedName.rdns.ok()) return DSMakeError(ERR_INVALID_PARAMETER);

  std::array<uint8_t, VTX_TUNED_NAME_SIZE> bytes;
  Writer writer{bytes};
  if (currentName.type == TUNED_FULL && fetchedName.count > 0) {
    writeMerged(writer, keep, currentName, fetchedName);
  } else if (const uint32_t size = tunedNameSize(byteView(current, bytes.size()));
             size != kMalformedName) {
    writer.bytes(byteView(current, size));
  } else {
    writer.fail(ERR_INVALID_PARAMETER);
  }
  VTX_TRY(asInvalidName(writer.error()));
  copyBytes(merged, writer.written());
  return 0;
}

int32_t WGetTunedRDN(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base,
                     TIMESTAMP* created, char16_t* rdn) {
  Reader reader = Reader::between(*cursor, limit, base);
  if (Reader{reader}.align().u32() != 0) return DSMakeError(ERR_INVALID_PARAMETER);
  const TunedRDN read = readTunedRDN(reader);
  VTX_TRY(reader.error());
  if (rdn != nullptr) VTX_TRY(read.text.copyTo(byteSpan(rdn, VTX_RDN_SIZE)));
  setIfWanted(created, read.created);
  *cursor = reader.position();
  return 0;
}
