#include "dsutil/names/tuned_name.h"

#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

constexpr size_t kHeaderSize = 2 * sizeof(uint16_t);

int32_t reportType(std::optional<uint16_t> tunedType, uint32_t* type) {
  setIfWanted(type, tunedType.value_or(0));
  return tunedType.has_value();
}

std::optional<uint16_t> readType(Reader& name) {
  if (name.u16() != kTunedMarker) return std::nullopt;
  const uint16_t type = name.u16();
  return name.ok() ? std::optional{type} : std::nullopt;
}

uint32_t measure(Reader name) {
  if (name.u16() != kTunedMarker) return kMalformedName;
  const uint16_t type = name.u16();
  if (type == TUNED_PLAIN) {
    name.string();
  } else if (type == TUNED_PARTIAL || type == TUNED_FULL) {
    for (uint32_t left = name.u32(); left > 0 && name.ok(); --left) readTunedRDN(name);
  } else {
    return kMalformedName;
  }
  return name.ok() ? static_cast<uint32_t>(name.offset()) : kMalformedName;
}

}  // namespace

std::optional<uint16_t> peekTunedType(Reader reader) {
  return reader.u32() < kHeaderSize ? std::nullopt : readType(reader);
}

uint32_t tunedNameSize(ByteView bytes) { return measure(Reader{bytes}); }

TunedRDN readTunedRDN(Reader& name) {
  if (name.align().u32() != 0) name.fail();
  const TIMESTAMP created = name.timeStamp();
  return {created, name.string()};
}

void writeTunedRDN(Writer& name, const TIMESTAMP& created, std::u16string_view text) {
  name.align().u32(0).timeStamp(created).string(text);
}

}  // namespace vtx

using namespace vtx;

int32_t IsTunedName(const void* name, uint32_t* type) {
  Reader reader = trustingReader(name);
  return reportType(readType(reader), type);
}

int32_t IsWTunedName(const uint8_t* const* cursor, const uint8_t* limit, uint32_t* type) {
  return reportType(peekTunedType(Reader::between(*cursor, limit)), type);
}

uint32_t SizeOfDN(const void* name) {
  if (IsTunedName(name, nullptr)) return measure(trustingReader(name));
  return DSunisize(static_cast<const char16_t*>(name));
}

int32_t WPutOldTunedRDN(uint8_t** cursor, const uint8_t* limit, const uint8_t* base,
                        const TIMESTAMP* timeStamp, const char16_t* rdn) {
  if (timeStamp == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  Writer writer = Writer::between(*cursor, limit, base);
  writeTunedRDN(writer, *timeStamp, textView(rdn));
  if (writer.ok()) *cursor = writer.position();
  return writer.error();
}
