// The current wire form. Every record that lies within another starts at a multiple of 4 from it,
// so all padding can be measured from the outermost.
#include "dsutil/names/espec.h"

#include "dsutil/names/espec_storage.h"
#include "dsutil/names/parse.h"
#include "dsutil/names/split.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

// Where a specifier stands decides what it may be.
enum class Place { Anywhere, Base, Path };

bool isAllowed(const ESpec& spec, Place place) {
  const bool isPath = place == Place::Path;
  switch (spec.type) {
    case ESPEC_NONE:
    case ESPEC_GUID:
    case ESPEC_ENTRY_ID: return true;
    case ESPEC_NAME: return !isPath || spec.named.delimiters != nullptr;
    case ESPEC_TUNED:
      return (!isPath || spec.tuned.delimiters != nullptr) &&
             spec.tuned.count <= VTX_MAX_RDN_COUNT &&
             (spec.tuned.count == 0 || spec.tuned.timeStamps != nullptr);
    case ESPEC_RELATIVE: return place == Place::Anywhere;
    case ESPEC_REFERRAL: return !isPath;
    case ESPEC_STAMPED:
      return !isPath && spec.stamped.timeStamp != nullptr &&
             (spec.stamped.length == 0 || spec.stamped.data != nullptr);
    default: return false;
  }
}

bool isDotOrSlash(const char16_t* delimiters) {
  const Notation notation{delimiters};
  return textView(delimiters).size() == DELIMITER_END &&
         (notation.sameDelimiters(DotDelims) || notation.sameDelimiters(SlashDelims));
}

// The receiver tells the dot from the slash notation by looking at a full name, but not at a path.
void writeName(Writer& writer, const char16_t* delimiters, const char16_t* name, Place place) {
  const bool implied = place != Place::Path && isDotOrSlash(delimiters);
  writer.string(implied ? nullptr : delimiters).align().string(name);
}

void writeRecord(Writer& writer, const ESpec* spec, Place place, int depth);

void writeFields(Writer& writer, const ESpec& spec, Place place, int depth) {
  switch (spec.type) {
    case ESPEC_NAME: writeName(writer, spec.named.delimiters, spec.named.name, place); break;
    case ESPEC_RELATIVE:
      writeRecord(writer, spec.relative.base, Place::Base, depth + 1);
      writeRecord(writer.align(), spec.relative.path, Place::Path, depth + 1);
      break;
    case ESPEC_REFERRAL:
      writer.referral(spec.referred.referral).align();
      writeRecord(writer, spec.referred.entry, Place::Anywhere, depth + 1);
      break;
    case ESPEC_TUNED:
      writer.u32(spec.tuned.count);
      writer.bytes(byteView(spec.tuned.timeStamps, spec.tuned.count * sizeof(TIMESTAMP)));
      writeName(writer, spec.tuned.delimiters, spec.tuned.name, place);
      break;
    case ESPEC_GUID: writer.guid(spec.guid); break;
    case ESPEC_ENTRY_ID: writer.u32(spec.entryID); break;
    case ESPEC_STAMPED:
      writeRecord(writer, spec.stamped.entry, Place::Base, depth + 1);
      writer.align().timeStamp(*spec.stamped.timeStamp);
      writer.data(byteView(spec.stamped.data, spec.stamped.length));
      break;
    default: break;
  }
}

void writeRecord(Writer& writer, const ESpec* spec, Place place, int depth) {
  if (spec == nullptr || depth > VTX_MAX_ESPEC_DEPTH || !isAllowed(*spec, place)) {
    writer.fail(ERR_INVALID_PARAMETER);
    return;
  }
  writer.sized([&] { writeFields(writer.u32(spec->type), *spec, place, depth); });
}

class ESpecDecoder {
 public:
  explicit ESpecDecoder(ESpecStorage& storage) : storage_(storage) {}

  // Leaves the reader after the fields, even when the record counts more bytes.
  ESpec record(Reader& reader) {
    Reader ahead = reader;
    const ByteView body = ahead.data();
    Reader fields{body};
    if (++depth_ > VTX_MAX_ESPEC_DEPTH) fields.fail();
    const ESpec spec = fields.atEnd() ? ESpec{} : read(fields);
    --depth_;
    reader.check(ahead.error()).check(fields.error()).skip(sizeof(uint32_t) + fields.offset());
    return spec;
  }

 private:
  // The members of a braced list are evaluated in order, which is that of the wire.
  ESpec read(Reader& fields) {
    ESpec spec{.type = fields.u32()};
    switch (spec.type) {
      case ESPEC_NONE: break;
      case ESPEC_NAME: spec.named = {text(fields), name(fields.align())}; break;
      case ESPEC_RELATIVE: spec.relative = {nested(fields), nested(fields.align())}; break;
      case ESPEC_REFERRAL: spec.referred = {referral(fields), nested(fields.align())}; break;
      case ESPEC_TUNED: spec.tuned = tuned(fields); break;
      case ESPEC_GUID: spec.guid = fields.guid(); break;
      case ESPEC_ENTRY_ID: spec.entryID = fields.u32(); break;
      case ESPEC_STAMPED: spec.stamped = stamped(fields); break;
      default: fields.fail();
    }
    return spec;
  }

  ESpecTuned tuned(Reader& fields) {
    const uint32_t count = fields.count(sizeof(TIMESTAMP));
    if (count > VTX_MAX_RDN_COUNT) fields.fail();
    return {count, timeStamps(fields, count), text(fields), name(fields.align())};
  }

  ESpecStamped stamped(Reader& fields) {
    const ESpec* entry = nested(fields);
    const TIMESTAMP* timeStamp = timeStamps(fields.align(), 1);
    const ByteView data = fields.data();
    return {entry, timeStamp, size32(data), storage_.keep<void>(data)};
  }

  const ESpec* nested(Reader& fields) {
    auto* slot = storage_.take<ESpec>(1);
    setIfWanted(slot, record(fields));
    return slot;
  }

  const Referral* referral(Reader& fields) {
    const Referral* received = fields.referral();
    return storage_.keep<Referral>(byteView(received, SizeOfReferral(received)));
  }

  const TIMESTAMP* timeStamps(Reader& fields, uint32_t count) {
    return storage_.keep<TIMESTAMP>(fields.bytes(count * sizeof(TIMESTAMP)));
  }

  // Null for the empty text.
  const char16_t* text(Reader& fields) {
    const WireString received = fields.string();
    if (received.empty() || received[0] == 0) return nullptr;
    return storage_.keep<char16_t>(byteView(received.bytes().data(), received.size()));
  }

  // Text that begins as a tuned name does would be taken for one by every later use, which then
  // reads far beyond it.
  const char16_t* name(Reader& fields) {
    if (peekTunedType(fields)) fields.fail();
    return text(fields);
  }

  ESpecStorage& storage_;
  int depth_ = 0;
};

}  // namespace

void writeESpec(Writer& writer, const ESpec& spec) {
  writer.record([&](Writer& record) { writeRecord(record, &spec, Place::Anywhere, 1); });
}

uint32_t readESpec(Reader& reader, ESpec& spec, ByteSpan buffer) {
  ESpecStorage storage{buffer};
  spec = ESpecDecoder{storage}.record(reader);
  reader.check(storage.error());
  return storage.needed();
}

int32_t constructNameWithFallback(const ESpec& spec, NameSpan out, const char16_t* suffix,
                                  uint32_t& state) {
  const char16_t* name = nullptr;
  const char16_t* delimiters = nullptr;
  VTX_TRY(SetResolvableEspecData(&spec, &name, &delimiters, nullptr));
  DNBuffer partial;
  VTX_TRY(dnToPartialDot(name, delimiters, partial, {}));

  NameBuilder candidate{out};
  if (partial[0] != 0) candidate.put(&partial[1]);
  if (state == 0) {
    VTX_TRY(candidate.put(textView(suffix)).finish());
    state = 1;
    return 0;
  }
  PARSEDDN parsedSuffix;
  VTX_TRY(ParseDN(suffix, nullptr, &parsedSuffix));
  if (state > parsedSuffix.count) candidate.cutTo(0);
  return candidate.finish();
}

}  // namespace vtx

using namespace vtx;

int32_t WPutESpec(uint8_t** cursor, const uint8_t* limit, const ESpec* spec) {
  if (cursor == nullptr || limit == nullptr || spec == nullptr)
    return DSMakeError(ERR_INVALID_PARAMETER);
  return writeAt(cursor, limit, [&](Writer& writer) { writeESpec(writer, *spec); });
}

int32_t WGetESpec(const uint8_t** cursor, const uint8_t* limit, ESpec* spec, uint32_t bufferSize,
                  void* buffer, uint32_t* needed) {
  return readAt(cursor, limit, [&](Reader& reader) {
    setIfWanted(needed, readESpec(reader, *spec, byteSpan(buffer, bufferSize)));
  });
}

int32_t SetResolvableEspecData(const ESpec* spec, const char16_t** name,
                               const char16_t** delimiters, const TIMESTAMP** timeStamps) {
  for (int depth = 1; spec != nullptr && depth <= VTX_MAX_ESPEC_DEPTH; ++depth) {
    const bool tuned = spec->type == ESPEC_TUNED;
    if (tuned || spec->type == ESPEC_NAME) {
      setIfWanted(name, tuned ? spec->tuned.name : spec->named.name);
      setIfWanted(delimiters, tuned ? spec->tuned.delimiters : spec->named.delimiters);
      setIfWanted(timeStamps, tuned ? spec->tuned.timeStamps : nullptr);
      return 0;
    }
    if (spec->type != ESPEC_REFERRAL && spec->type != ESPEC_STAMPED)
      return DSMakeError(ERR_NAME_TYPE_NOT_SUPPORTED);
    spec = spec->type == ESPEC_REFERRAL ? spec->referred.entry : spec->stamped.entry;
  }
  return DSMakeError(ERR_INVALID_PARAMETER);
}

int32_t ConstructNameWithFB(const ESpec* spec, char16_t* out, const char16_t* suffix,
                            uint32_t* state) {
  if (spec == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return constructNameWithFallback(*spec, unsizedName(out), suffix, *state);
}
