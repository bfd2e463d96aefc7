#include "dclient/core/server/ping.h"

#include <algorithm>

#include "comm/wrq/functions.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/messages/exchange.h"
#include "dclient/core/messages/fragments.h"
#include "dclient/core/messages/result_area.h"
#include "dsutil/output.h"
#include "dsutil/tables/verb.h"
#include "dsutil/text/code_page.h"
#include "dsutil/text/unicode_string.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

// The first word of a reply: a fixed set of fields follows, or those that were asked for.
constexpr uint32_t kFixedForm = 9;
constexpr uint32_t kFieldForm = 10;

constexpr uint32_t kFixedFields = PING_NUMBER_1 | PING_BUILD | PING_NUMBER_2 | PING_TREE_NAME_8;

// Version 1 knows two more fields, which version 0 must not be asked for.
constexpr uint32_t kFirstVersion = 0;
constexpr uint32_t kRecordVersion = 1;
constexpr uint32_t kVersion1Fields = PING_NUMBER_3 | PING_NUMBER_4;

// The function, the version and the fields.
constexpr size_t kRequestSize = sizeof(uint8_t) + 2 * sizeof(uint32_t);
constexpr size_t kReplySize = 512;
constexpr int kTripleWords = 3;

constexpr Conversion kAdvertisedName{
    .codePage = kDefaultCodePage, .country = kDefaultCountry, .escape = u'^'};

enum class Kind { Number, Triple, Bytes, RDN, String };

struct Field {
  uint32_t bit;
  Kind kind;
  uint32_t absent = 0;
};

constexpr Field kFields[] = {
    {PING_NUMBER_1, Kind::Number},
    {PING_BUILD, Kind::Number},
    {PING_NUMBER_2, Kind::Number},
    {PING_NUMBER_3, Kind::Number},
    {PING_NUMBER_4, Kind::Number},
    {PING_TRIPLE_1, Kind::Triple},
    {PING_NUMBER_5, Kind::Number},
    {PING_NUMBER_6, Kind::Number},
    {PING_TRIPLE_2, Kind::Triple, UINT32_MAX},
    {PING_NUMBER_7, Kind::Number, UINT32_MAX},
    {PING_TREE_NAME_8, Kind::Bytes},
    {PING_TREE_NAME, Kind::RDN},
    {PING_STRING_1, Kind::String},
    {PING_STRING_2, Kind::String},
    {PING_STRING_3, Kind::String},
};

class Ping {
 public:
  int32_t send(ContextHandle handle, uint32_t version, uint32_t fields) {
    std::array<uint8_t, kRequestSize> request;
    Writer{request}.u8(number(DirectorySubfunction::Ping)).u32(version).u32(fields);
    if (hasAny(DCContextFlags(handle), CTX_LOCAL_SERVER)) {
      // As a verb it goes without the function that the packet names.
      const ByteView verb = ByteView{request}.subspan(sizeof(uint8_t));
      return DCRequest(handle, number(Verb::Ping), size32(verb), verb.data(), size32(reply_),
                       &length_, reply_.data());
    }
    return DCWRQRequest(handle, number(WRQFunction::DirectoryServices), size32(request),
                        request.data(), size32(reply_), &length_, reply_.data());
  }

  Reader reply() const { return {reply_.data(), length_}; }

 private:
  std::array<uint8_t, kReplySize> reply_;
  uint32_t length_ = 0;
};

std::string_view asText(ByteView bytes) {
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  return text.substr(0, text.find('\0'));
}

// The name of the fixed form is padded with underscores, as it is advertised.
std::string_view readPaddedName(Reader& reply) {
  std::string_view name = asText(reply.data());
  while (name.size() > 1 && name.back() == '_') name.remove_suffix(1);
  reply.align();
  return name;
}

// What DCPing asks for. A null output is not wanted.
struct Summary {
  uint32_t* build;
  uint32_t* number1;
  char* treeName8;
  uint32_t* number2;
  char16_t* treeName;

  uint32_t fields() const {
    return bitsIf(build != nullptr, PING_BUILD) | bitsIf(number1 != nullptr, PING_NUMBER_1) |
           bitsIf(treeName8 != nullptr, PING_TREE_NAME_8) |
           bitsIf(number2 != nullptr, PING_NUMBER_2) | bitsIf(treeName != nullptr, PING_TREE_NAME);
  }

  NameSpan treeNameRoom() const { return {treeName, VTX_MAX_TREE_NAME_LENGTH + 1}; }

  int32_t setTreeName8(std::string_view name) const {
    if (name.size() > VTX_MAX_TREE_NAME_LENGTH) return DSMakeError(ERR_REMOTE_FAILURE);
    treeName8[name.copy(treeName8, name.size())] = '\0';
    return 0;
  }

  int32_t readFixedForm(Reader& reply) const {
    const std::string_view name = readPaddedName(reply);
    for (uint32_t* number : {number1, build, number2}) setIfWanted(number, reply.u32());
    VTX_TRY(reply.error());
    if (treeName8 != nullptr) VTX_TRY(setTreeName8(name));
    return treeName != nullptr ? fromLocal(kAdvertisedName, name, treeNameRoom()) : 0;
  }

  int32_t readFieldForm(Reader& reply) const {
    for (uint32_t* number : {number1, build, number2}) {
      if (number != nullptr) *number = reply.u32();
    }
    if (treeName8 != nullptr) reply.check(setTreeName8(asText(reply.data())));
    if (treeName != nullptr) reply.check(reply.align().string().copyTo(treeNameRoom()));
    VTX_TRY(reply.errorAs(ERR_REMOTE_FAILURE));
    const bool nameless =
        (treeName8 != nullptr && treeName8[0] == '\0') || (treeName != nullptr && treeName[0] == 0);
    return nameless ? DSMakeError(ERR_DS_LOCKED) : 0;
  }
};

// Fills the record of DCPingEx from either form of reply.
class RecordDecoder {
 public:
  RecordDecoder(Reader reply, ResultArea& area) : reply_(reply), area_(area) {}

  int32_t decode(uint32_t wanted) {
    fixed_ = reply_.u32() == kFixedForm;
    if (fixed_) readFixedFields();
    VTX_TRY(reply_.error());
    const uint32_t sent = fixed_ ? kFixedFields : reply_.u32();

    if (hasAny(wanted, PING_RETURNED_FIELDS)) area_.append(sent);
    for (const Field& field : kFields) {
      if (hasAny(wanted, field.bit)) storeField(field, hasAny(sent, field.bit));
    }
    return area_.result(reply_, ERR_INVALID_RESPONSE);
  }

 private:
  void readFixedFields() {
    fixedName_ = readPaddedName(reply_);
    for (uint32_t& number : fixedNumbers_) number = reply_.u32();
  }

  uint32_t readNumber(uint32_t bit) {
    return fixed_ ? fixedNumbers_[std::countr_zero(bit / PING_NUMBER_1)] : reply_.align().u32();
  }

  char* storeText(std::string_view text) {
    const std::span<char> copy = area_.array<char>(size32(text) + 1);
    if (area_.ok()) copy[text.copy(copy.data(), text.size())] = '\0';
    return copy.data();
  }

  void storeField(const Field& field, bool sent) {
    switch (field.kind) {
      case Kind::Number:
      case Kind::Triple:
        for (int left = field.kind == Kind::Triple ? kTripleWords : 1; left > 0; --left) {
          area_.append(sent ? readNumber(field.bit) : field.absent);
        }
        break;
      case Kind::Bytes:
        area_.append(storeText(sent && !fixed_ ? asText(reply_.align().data()) : fixedName_));
        break;
      case Kind::RDN: area_.append(sent ? area_.rdn(reply_.align()) : nullptr); break;
      case Kind::String: area_.append(sent ? area_.string(reply_.align()) : nullptr); break;
    }
  }

  Reader reply_;
  ResultArea& area_;
  bool fixed_ = false;
  std::string_view fixedName_;
  std::array<uint32_t, 3> fixedNumbers_{};
};

int32_t learnAboutServer(ContextHandle handle, DContext::Server& server) {
  uint32_t build = 0;
  TreeNameBuffer name;
  VTX_TRY(DCPing(handle, &build, nullptr, nullptr, nullptr, name.data()));
  Owned<char16_t[]> treeName = copyText(name.data());
  VTX_TRY(allocated(treeName));
  server = {build, std::move(treeName)};
  return 0;
}

}  // namespace

int32_t vtx::serverTreeName(ContextHandle handle, const char16_t*& name) {
  return withContext(handle, [&](DContext& context) {
    if (!context.server.treeName) VTX_TRY(learnAboutServer(handle, context.server));
    name = context.server.treeName.get();
    return 0;
  });
}

int32_t DCGetContextCompatInfo(ContextHandle handle, char16_t* treeName, uint32_t* build) {
  const char16_t* name = nullptr;
  VTX_TRY(serverTreeName(handle, name));
  DSunicpy(treeName, name);
  setIfWanted(build, findContext(handle)->server.build);
  return 0;
}

int32_t DCPing(ContextHandle handle, uint32_t* build, uint32_t* number1, char* treeName8,
               uint32_t* number2, char16_t* treeName) {
  const Summary summary{build, number1, treeName8, number2, treeName};
  Ping ping;
  VTX_TRY(ping.send(handle, kFirstVersion, summary.fields()));
  Reader reply = ping.reply();
  switch (reply.u32()) {
    case kFixedForm: return summary.readFixedForm(reply);
    case kFieldForm: return summary.readFieldForm(reply);
    default: return DSMakeError(ERR_REMOTE_FAILURE);
  }
}

int32_t DCPingEx(ContextHandle handle, uint32_t mask, uint32_t size, void* buffer) {
  const uint32_t fields = mask | PING_RETURNED_FIELDS;
  Ping ping;
  int32_t error = ping.send(handle, kRecordVersion, fields);
  if (error == ERR_UNKNOWN_REQUEST || error == ERR_INVALID_API_VERSION) {
    error = ping.send(handle, kFirstVersion, fields & ~kVersion1Fields);
  }
  VTX_TRY(error);
  ResultArea area{handle, buffer, size};
  return RecordDecoder{ping.reply(), area}.decode(mask);
}
