#include "dsutil/wire/cursor.h"

#include "dsutil/output.h"
#include "dsutil/wire/reader.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

// A string that is only skipped is not bounded by a destination; none is longer than a packet.
constexpr size_t kMaxSkippedStringSize = 64512;

// Reads one item and hands it over only if it was there.
template <class T, class Item>
int32_t get(const uint8_t** cursor, const uint8_t* limit, T* output, Item (Reader::*read)()) {
  return readAt(cursor, limit, [&](Reader& reader) {
    const Item item = (reader.*read)();
    if (reader.ok() && output != nullptr) store<T>(output, item);
  });
}

template <class T>
int32_t put(uint8_t** cursor, const uint8_t* limit, const T& value) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.value(value); });
}

int32_t reserve(uint8_t** cursor, const uint8_t* limit, size_t size, uint8_t** place) {
  return writeAt(cursor, limit, [&](Writer& writer) {
    if (const ByteSpan room = writer.reserve(size); writer.ok()) *place = room.data();
  });
}

int32_t skipPadding(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base,
                    size_t alignment) {
  return readAt(cursor, limit,
                [&](Reader& reader) { reader.skip(paddingTo(alignment, *cursor - base)); });
}

int32_t putPadding(uint8_t** cursor, const uint8_t* limit, const uint8_t* base, size_t alignment) {
  return writeAt(cursor, limit,
                 [&](Writer& writer) { writer.zeros(paddingTo(alignment, *cursor - base)); });
}

void deliver(Reader& reader, WireString text, uint32_t size, char16_t* output) {
  if (!reader.ok()) return;
  if (output != nullptr) {
    reader.check(text.copyTo(byteSpan(output, size)));
  } else if (text.size() > kMaxSkippedStringSize) {
    reader.fail();
  }
}

}  // namespace

int32_t WGetBoolean(const uint8_t** cursor, const uint8_t* limit, uint32_t* value) {
  return get(cursor, limit, value, &Reader::boolean);
}

int32_t WGetInt8(const uint8_t** cursor, const uint8_t* limit, uint8_t* value) {
  return get(cursor, limit, value, &Reader::u8);
}

int32_t WGetInt16(const uint8_t** cursor, const uint8_t* limit, uint16_t* value) {
  return get(cursor, limit, value, &Reader::u16);
}

int32_t WGetInt32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value) {
  return get(cursor, limit, value, &Reader::u32);
}

int32_t WGetInt64(const uint8_t** cursor, const uint8_t* limit, uint32_t* value) {
  return WGetInt32(cursor, limit, value);
}

int32_t WGetHiLoInt32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value) {
  return get(cursor, limit, value, &Reader::be32);
}

int32_t WGet4Bytes(const uint8_t** cursor, const uint8_t* limit, void* bytes) {
  const bool read =
      limit != nullptr && WGetInt32(cursor, limit, static_cast<uint32_t*>(bytes)) == 0;
  return read ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER);
}

int32_t WGetGUID(const uint8_t** cursor, const uint8_t* limit, GUID* guid) {
  return get(cursor, limit, guid, &Reader::guid);
}

int32_t WGetTimeStamp(const uint8_t** cursor, const uint8_t* limit, TIMESTAMP* stamp) {
  return get(cursor, limit, stamp, &Reader::timeStamp);
}

int32_t WGetData(const uint8_t** cursor, const uint8_t* limit, uint32_t* length,
                 const uint8_t** bytes) {
  uint32_t count = 0;
  VTX_TRY(WGetInt32(cursor, limit, &count));
  const uint8_t* start = *cursor;
  VTX_TRY(readAt(cursor, limit, [&](Reader& reader) { reader.skip(count); }));
  setIfWanted(length, count);
  setIfWanted(bytes, start);
  return 0;
}

int32_t WGetReferral(const uint8_t** cursor, const uint8_t* limit, const Referral** referral) {
  return get(cursor, limit, referral, &Reader::referral);
}

int32_t WGetArray32(const uint8_t** cursor, const uint8_t* limit, uint32_t maximum, uint32_t* count,
                    uint32_t* values) {
  VTX_TRY(WGetInt32(cursor, limit, count));
  if (*count > maximum) return DSMakeError(ERR_INVALID_REQUEST);
  for (uint32_t i = 0; i < *count; ++i)
    VTX_TRY(WGetInt32(cursor, limit, values != nullptr ? values + i : nullptr));
  return 0;
}

int32_t WGetStringSize(const uint8_t** cursor, const uint8_t* limit, uint32_t* size) {
  Reader reader = Reader::between(*cursor, limit);
  const WireString text = reader.string();
  if (reader.ok()) *size = text.empty() || text[0] == 0 ? WireString{}.size() : text.size();
  return reader.error();
}

int32_t WGetString(const uint8_t** cursor, const uint8_t* limit, uint32_t size, char16_t* string) {
  return readAt(cursor, limit,
                [&](Reader& reader) { deliver(reader, reader.string(), size, string); });
}

int32_t WGetURLAddress(const uint8_t** cursor, const uint8_t* limit, uint32_t length, uint32_t size,
                       char16_t* url) {
  if (length == 0) return DSMakeError(ERR_INVALID_REQUEST);
  return readAt(cursor, limit,
                [&](Reader& reader) { deliver(reader, reader.text(length), size, url); });
}

int32_t WPutBoolean(uint8_t** cursor, const uint8_t* limit, uint32_t value) {
  return WPutInt8(cursor, limit, value != 0 ? 1 : 0);
}

int32_t WPutInt8(uint8_t** cursor, const uint8_t* limit, uint8_t value) {
  return put(cursor, limit, value);
}

int32_t WPutInt16(uint8_t** cursor, const uint8_t* limit, uint16_t value) {
  return put(cursor, limit, value);
}

int32_t WPutInt32(uint8_t** cursor, const uint8_t* limit, uint32_t value) {
  return put(cursor, limit, value);
}

int32_t WPutInt64(uint8_t** cursor, const uint8_t* limit, uint32_t value) {
  return put(cursor, limit, value);
}

int32_t WPutGUID(uint8_t** cursor, const uint8_t* limit, const GUID* guid) {
  return put(cursor, limit, *guid);
}

int32_t WPutTimeStamp(uint8_t** cursor, const uint8_t* limit, const TIMESTAMP* stamp) {
  return stamp == nullptr ? DSMakeError(ERR_SYSTEM_FAILURE) : put(cursor, limit, *stamp);
}

int32_t WPutData(uint8_t** cursor, const uint8_t* limit, uint32_t length, const void* bytes) {
  VTX_TRY(put(cursor, limit, length));
  return writeAt(cursor, limit, [&](Writer& writer) { writer.bytes(byteView(bytes, length)); });
}

int32_t WPutArray32(uint8_t** cursor, const uint8_t* limit, uint32_t count,
                    const uint32_t* values) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.array({values, count}); });
}

int32_t WPutReferral(uint8_t** cursor, const uint8_t* limit, const Referral* referral) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.referral(referral); });
}

int32_t WPutString(uint8_t** cursor, const uint8_t* limit, const char16_t* string) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.string(string); });
}

int32_t WPutURLAddress(uint8_t** cursor, const uint8_t* limit, const char16_t* url) {
  if (url == nullptr || *url == 0) return WPutInt32(cursor, limit, 0);
  return writeAt(cursor, limit, [&](Writer& writer) { writer.text(url); });
}

int32_t WSkipInt8(uint8_t** cursor, const uint8_t* limit, uint8_t** place) {
  return reserve(cursor, limit, sizeof(uint8_t), place);
}

int32_t WSkipInt16(uint8_t** cursor, const uint8_t* limit, uint8_t** place) {
  return reserve(cursor, limit, sizeof(uint16_t), place);
}

int32_t WSkipInt32(uint8_t** cursor, const uint8_t* limit, uint8_t** place) {
  return reserve(cursor, limit, sizeof(uint32_t), place);
}

int32_t WGetAlign16(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base) {
  return skipPadding(cursor, limit, base, sizeof(uint16_t));
}

int32_t WGetAlign32(const uint8_t** cursor, const uint8_t* limit, const uint8_t* base) {
  return skipPadding(cursor, limit, base, sizeof(uint32_t));
}

int32_t WPutAlign16(uint8_t** cursor, const uint8_t* limit, const uint8_t* base) {
  return putPadding(cursor, limit, base, sizeof(uint16_t));
}

int32_t WPutAlign32(uint8_t** cursor, const uint8_t* limit, const uint8_t* base) {
  return putPadding(cursor, limit, base, sizeof(uint32_t));
}

void WNGetInt8(const uint8_t** cursor, uint8_t* value) { WGetInt8(cursor, nullptr, value); }
void WNGetInt16(const uint8_t** cursor, uint16_t* value) { WGetInt16(cursor, nullptr, value); }
void WNGetInt32(const uint8_t** cursor, uint32_t* value) { WGetInt32(cursor, nullptr, value); }
void WNGetAlign16(const uint8_t** cursor, const uint8_t* base) {
  WGetAlign16(cursor, nullptr, base);
}
void WNGetAlign32(const uint8_t** cursor, const uint8_t* base) {
  WGetAlign32(cursor, nullptr, base);
}
void WNPutInt8(uint8_t** cursor, uint8_t value) { put(cursor, nullptr, value); }
void WNPutInt16(uint8_t** cursor, uint16_t value) { put(cursor, nullptr, value); }
void WNPutInt32(uint8_t** cursor, uint32_t value) { put(cursor, nullptr, value); }
void WNPut4Bytes(uint8_t** cursor, const void* bytes) {
  put(cursor, nullptr, load<uint32_t>(bytes));
}
void WNSkipInt32(uint8_t** cursor, uint8_t** place) { WSkipInt32(cursor, nullptr, place); }
void WNPutAlign16(uint8_t** cursor, const uint8_t* base) { WPutAlign16(cursor, nullptr, base); }
void WNPutAlign32(uint8_t** cursor, const uint8_t* base) { WPutAlign32(cursor, nullptr, base); }
