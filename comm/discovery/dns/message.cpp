#include "comm/discovery/dns/message.h"

#include <optional>

#include "dsutil/bits.h"

namespace vtx {
namespace {

constexpr size_t kMaxLabelLength = 63;
// The top two bits of a length byte give the kind of label: both clear for an ordinary label, both
// set for a pointer. The other two kinds are reserved or extended labels, which no answer holds.
constexpr uint8_t kPointerMark = 0xC0;
// A name has fewer labels than this, so more pointers are a loop.
constexpr int kMaxPointers = 128;
constexpr char kEscape = '\\';

// Takes a label and its '.' off the name.
void writeLabel(Writer& writer, std::string_view& name) {
  std::array<uint8_t, kMaxLabelLength> storage;
  Writer label{storage};
  while (!name.empty() && name.front() != '.') {
    if (name.front() == kEscape && name.size() > 1) name.remove_prefix(1);
    label.u8(name.front());
    name.remove_prefix(1);
  }
  if (name.empty() || !label.ok() || label.offset() == 0) {
    writer.fail(ERR_ILLEGAL_DS_NAME);
    return;
  }
  name.remove_prefix(1);
  writer.u8(static_cast<uint8_t>(label.offset())).bytes(label.written());
}

void appendLabel(Writer& text, ByteView label) {
  for (const uint8_t byte : label) {
    // The text would end here, and pass for another name.
    if (byte == 0) text.fail(ERR_INVALID_REQUEST);
    if (byte == '.' || byte == kEscape) text.u8(kEscape);
    text.u8(byte);
  }
  text.u8('.');
}

bool isPointer(uint8_t length) { return hasAll(length, kPointerMark); }
bool isLabel(uint8_t length) { return !hasAny(length, kPointerMark); }

// Appends labels up to the end of the name or a pointer; gives the offset that a pointer holds.
std::optional<size_t> appendLabels(Writer& text, Reader& labels) {
  while (const uint8_t length = labels.u8()) {
    if (isPointer(length)) return (length & ~kPointerMark) << 8 | labels.u8();
    if (!isLabel(length)) {
      labels.fail();
      break;
    }
    appendLabel(text, labels.bytes(length));
    if (!text.ok()) labels.fail();
  }
  return std::nullopt;
}

}  // namespace

void writeDnsName(Writer& writer, std::string_view name) {
  if (name != ".") {
    do {
      writeLabel(writer, name);
    } while (!name.empty() && writer.ok());
  }
  writer.u8(0);
}

void writeDnsHeader(Writer& writer, const DnsHeader& header) {
  writer.be16(header.identifier).be16(header.flags).be16(header.questions);
  writer.be16(header.answers).be16(header.authorities).be16(header.additionals);
}

void writeDnsQuestion(Writer& writer, const DnsQuestion& question) {
  writeDnsName(writer, question.name);
  writer.be16(question.type).be16(question.recordClass);
}

DnsName readDnsName(Reader& reader, ByteView message) {
  DnsName name{};
  Writer text{name.data(), name.size() - 1};
  std::optional<size_t> pointer = appendLabels(text, reader);
  for (int followed = 0; pointer && reader.ok(); ++followed) {
    Reader elsewhere{message};
    pointer = appendLabels(text, elsewhere.skip(*pointer));
    if (!elsewhere.ok() || followed == kMaxPointers) reader.fail();
  }
  return reader.ok() ? name : DnsName{};
}

void skipDnsName(Reader& reader) {
  uint8_t length = 0;
  do {
    length = reader.skip(length).u8();
  } while (length != 0 && isLabel(length));
  if (isPointer(length)) {
    reader.skip(1);
  } else if (length != 0) {
    reader.fail();
  }
}

DnsHeader readDnsHeader(Reader& reader) {
  return {reader.be16(), reader.be16(), reader.be16(), reader.be16(), reader.be16(), reader.be16()};
}

DnsRecord readDnsRecord(Reader& reader) {
  return {reader.be16(), reader.be16(), reader.be32(), reader.bytes(reader.be16())};
}

DnsHeader skipToDnsRecords(Reader& reader) {
  const DnsHeader header = readDnsHeader(reader);
  skipDnsName(reader);
  reader.skip(sizeof(DnsQuestion::type) + sizeof(DnsQuestion::recordClass));
  return header;
}

}  // namespace vtx

using namespace vtx;

int32_t DNSToVTXError(uint8_t replyCode) {
  switch (DnsHeader{.flags = replyCode}.replyCode()) {
    case DnsReplyCode::Success: return 0;
    case DnsReplyCode::FormatError: return DSMakeError(ERR_INVALID_REQUEST);
    case DnsReplyCode::ServerFailure: return DSMakeError(ERR_SYSTEM_FAILURE);
    case DnsReplyCode::NoSuchName: return DSMakeError(ERR_NO_SUCH_ENTRY);
    case DnsReplyCode::NotImplemented: return DSMakeError(ERR_NOT_IMPLEMENTED);
    case DnsReplyCode::Refused: return DSMakeError(ERR_NO_ACCESS);
  }
  return DSMakeError(ERR_INVALID_RESPONSE);
}

const char* DomainName(const char* name) {
  return name[0] == '.' && name[1] != '\0' ? name + 1 : name;
}
