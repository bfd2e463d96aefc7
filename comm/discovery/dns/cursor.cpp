#include "comm/discovery/dns/cursor.h"

#include "comm/discovery/dns/message.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

void getName(Reader& reader, const uint8_t* limit, const uint8_t* message, char* name) {
  if (name == nullptr) {
    skipDnsName(reader);
    return;
  }
  if (limit == nullptr) limit = reader.position() + sizeof(DnsName);
  const ByteView whole{message, message == nullptr ? 0 : roomBetween(message, limit)};
  joinText({name, sizeof(DnsName)}, {readDnsName(reader, whole).data()});
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t WGetHiLo16(const uint8_t** cursor, const uint8_t* limit, uint16_t* value) {
  return readAt(cursor, limit, [&](Reader& reader) { setIfWanted(value, reader.be16()); });
}

int32_t WGetHiLo32(const uint8_t** cursor, const uint8_t* limit, uint32_t* value) {
  return readAt(cursor, limit, [&](Reader& reader) { setIfWanted(value, reader.be32()); });
}

int32_t WPutHiLo16(uint8_t** cursor, const uint8_t* limit, uint16_t value) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.be16(value); });
}

int32_t WPutHiLo32(uint8_t** cursor, const uint8_t* limit, uint32_t value) {
  return writeAt(cursor, limit, [&](Writer& writer) { writer.be32(value); });
}

uint16_t PeekHiLo16(const void* source) { return loadBE16(source); }
uint32_t PeekHiLo32(const void* source) { return loadBE32(source); }
void StuffHiLo16(void* target, uint16_t value) { storeBE16(target, value); }
void StuffHiLo32(void* target, uint32_t value) { storeBE32(target, value); }

int32_t WPutDomainName(uint8_t** cursor, const uint8_t* limit, const char* name) {
  return writeAt(cursor, limit, [&](Writer& writer) { writeDnsName(writer, name); });
}

int32_t WPutDNSQuestion(uint8_t** cursor, const uint8_t* limit, const char* name, uint16_t type,
                        uint16_t recordClass) {
  const DnsQuestion question{name, type, recordClass};
  return writeAt(cursor, limit, [&](Writer& writer) { writeDnsQuestion(writer, question); });
}

int32_t WGetDomainName(const uint8_t** cursor, const uint8_t* limit, const uint8_t* message,
                       char* name) {
  return readAt(cursor, limit, [&](Reader& reader) { getName(reader, limit, message, name); });
}

int32_t WSkipDomainName(const uint8_t** cursor, const uint8_t* limit) {
  return readAt(cursor, limit, skipDnsName);
}

int32_t WGetDNSQuestion(const uint8_t** cursor, const uint8_t* limit, const uint8_t* message,
                        char* name, uint16_t* type, uint16_t* recordClass) {
  return readAt(cursor, limit, [&](Reader& reader) {
    getName(reader, limit, message, name);
    setIfWanted(type, reader.be16());
    setIfWanted(recordClass, reader.be16());
  });
}

int32_t WGetRR(const uint8_t** cursor, const uint8_t* limit, const uint8_t* message, char* name,
               uint16_t* type, uint16_t* recordClass, uint32_t* timeToLive, uint16_t* length,
               const uint8_t** data) {
  return readAt(cursor, limit, [&](Reader& reader) {
    getName(reader, limit, message, name);
    const DnsRecord record = readDnsRecord(reader);
    setIfWanted(type, record.type);
    setIfWanted(recordClass, record.recordClass);
    setIfWanted(timeToLive, record.timeToLive);
    setIfWanted(length, static_cast<uint16_t>(record.data.size()));
    setIfWanted(data, record.data.data());
  });
}

int32_t WSkipToRRs(const uint8_t* reply, const uint8_t** cursor, const uint8_t** limit) {
  Reader reader{dnsMessageIn(reply)};
  skipToDnsRecords(reader);
  VTX_TRY(reader.error());
  *cursor = reader.position();
  *limit = reader.position() + reader.remaining();
  return 0;
}
