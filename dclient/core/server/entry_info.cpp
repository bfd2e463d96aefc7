#include "dclient/core/server/entry_info.h"

#include <array>

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/messages/result_area.h"
#include "dclient/core/server/ping.h"
#include "dsutil/names/espec.h"

namespace vtx {
namespace {

constexpr uint32_t kRequestVersion = 2;
constexpr size_t kEntryInfoSize = 9828;

// The request's flag word, besides the form of names.
constexpr uint32_t kAskForSpecifier = 0x10;
constexpr FlagMapping kGeneralOptions[] = {{CTX_ENTRY_OPTION, 0x20}};
constexpr FlagMapping kExtendedOptions[] = {{CTXE_ENTRY_OPTION, 0x40}};

// The fields by what they hold. The rest are numbers.
constexpr uint32_t kAllFields = 2 * ENTRY_OPTIONAL_NUMBER_6 - 1;
constexpr uint32_t kTimeStamps = ENTRY_TIME_STAMP_1 | ENTRY_TIME_STAMP_2;
constexpr uint32_t kClasses = ENTRY_CLASS_1 | ENTRY_CLASS_2;
constexpr uint32_t kOptionalDNs = ENTRY_OPTIONAL_DN_1 | ENTRY_OPTIONAL_DN_2;
constexpr uint32_t kNames =
    kClasses | ENTRY_RDN | ENTRY_DN | ENTRY_OTHER_DN_1 | ENTRY_OTHER_DN_2 | kOptionalDNs;

// What a number is when the server may leave it out, and does.
constexpr uint32_t kAllOnesIfAbsent = ENTRY_OPTIONAL_NUMBER_1 | ENTRY_OPTIONAL_NUMBER_2 |
                                      ENTRY_OPTIONAL_NUMBER_3 | ENTRY_OPTIONAL_NUMBER_4 |
                                      ENTRY_OPTIONAL_NUMBER_5;
constexpr uint32_t kOptionalFields = kAllOnesIfAbsent | ENTRY_OPTIONAL_NUMBER_6 | kOptionalDNs;

constexpr uint32_t lowestBit(uint32_t bits) { return bits & (0 - bits); }

// Places fields one after the other, as a compiler does in a struct. A record at an address that
// suits no struct is not packed, and has a spare word before each pointer.
class RecordLayout {
 public:
  explicit RecordLayout(bool packed) : packed_(packed) {}
  explicit RecordLayout(const uint8_t* record)
      : packed_(reinterpret_cast<uintptr_t>(record) % alignof(uint32_t) == 0) {}

  // The offset of the next field.
  size_t place(uint32_t field) {
    size_t size = hasAny(field, kTimeStamps) ? sizeof(TIMESTAMP) : sizeof(uint32_t);
    if (hasAny(field, kNames)) {
      end_ += packed_ ? paddingTo(alignof(void*), end_) : sizeof(uint32_t);
      size = sizeof(void*);
    }
    end_ += size;
    return end_ - size;
  }

  // Places all fields of a record.
  size_t sizeOf(uint32_t mask) && {
    for (uint32_t left = mask & kAllFields; left != 0; left &= left - 1) place(lowestBit(left));
    return packed_ && hasAny(mask, kNames) ? alignUp(end_, alignof(void*)) : end_;
  }

 private:
  bool packed_;
  size_t end_ = 0;
};

void* getName(Reader& section, uint32_t field, bool absent, ResultArea& names) {
  if (absent) return names.tree();
  if (hasAny(field, kClasses)) return names.schemaName(section);
  return field == ENTRY_RDN ? names.rdn(section) : names.dn(section);
}

// `record` has room for the whole of it. The reply moves on only after success.
int32_t getFields(Reader& reply, uint32_t mask, uint8_t* record, ResultArea& names) {
  Reader section = reply.rebased();
  RecordLayout layout{record};
  uint32_t returned = kAllFields;
  for (uint32_t left = mask & kAllFields; left != 0; left &= left - 1) {
    const uint32_t field = lowestBit(left);
    const bool absent = hasAny(field & ~returned, kOptionalFields);
    uint8_t* slot = record + layout.place(field);
    if (hasAny(field, returned)) section.align();

    if (hasAny(field, kNames)) {
      if (!section.ok()) break;
      store(slot, getName(section, field, absent, names));
      VTX_TRY(section.check(names.error()).error());
    } else if (hasAny(field, kTimeStamps)) {
      store(slot, section.timeStamp());
    } else {
      store(slot, absent ? bitsIf(hasAny(field, kAllOnesIfAbsent), UINT32_MAX) : section.u32());
      if (field == ENTRY_RETURNED_FIELDS) returned = load<uint32_t>(slot);
    }
  }
  VTX_TRY(section.errorAs(ERR_INVALID_RESPONSE));
  reply.skip(section.offset());
  return 0;
}

int32_t askForFields(Request& request, uint32_t flags, uint32_t mask, uint32_t entryID) {
  request.version(kRequestVersion).u32(flags).u32(mask).u32(entryID);
  return request.send();
}

}  // namespace

int32_t askForTunedFields(Request& request, uint32_t mask, uint32_t entryID) {
  return askForFields(request, kAskForSpecifier | kCommonNameForm.tuned, mask, entryID);
}

int32_t getEntryInfo(Reader& reply, uint32_t mask, ResultArea& area) {
  ResultArea rest = area;
  uint8_t* record = rest.slot(RecordLayout{rest.front()}.sizeOf(mask), 1);
  VTX_TRY(rest.error());
  VTX_TRY(getFields(reply, mask, record, rest));
  area = rest;
  return 0;
}

}  // namespace vtx

using namespace vtx;

int32_t DCGetEntryInfo(ContextHandle context, uint32_t mask, uint32_t size, void* buffer) {
  if (buffer == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const uint32_t flags = nameFormFlags(context, kCommonNameForm) |
                         mapFlags(DCContextFlags(context), kGeneralOptions) |
                         mapFlags(DCContextFlagSet(context, CTX_SET_EXTENDED), kExtendedOptions);
  Request request{context, Verb::ReadObjectInfo, kEntryInfoSize};
  VTX_TRY(askForFields(request, flags, mask, DCContextEntryID(context)));

  Reader reply = request.reply();
  ResultArea area{context, buffer, size};
  return getEntryInfo(reply, mask, area);
}

int32_t DCGetESpec(ContextHandle context, ESpec* specifier, uint32_t size, void* area) {
  if (specifier == nullptr || area == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  std::array<char16_t, VTX_MAX_TREE_NAME_LENGTH + 1> treeName;
  VTX_TRY(DCGetContextCompatInfo(context, treeName.data(), nullptr));
  Request request{context, Verb::ReadObjectInfo, kEntryInfoSize};
  VTX_TRY(askForTunedFields(request, ENTRY_DN, DCContextEntryID(context)));

  Reader reply = request.reply();
  readESpecFromOldDN(reply, treeName.data(), *specifier, byteSpan(area, size));
  return reply.error();
}

uint32_t WGetEntryInfoStructSize(uint32_t mask, int32_t packed) {
  return static_cast<uint32_t>(RecordLayout{packed != 0}.sizeOf(mask));
}

int32_t WGetAndBufferEntryInfo(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                               uint32_t mask, uint8_t** record, uint8_t** top) {
  return storeAt(context, cursor, limit, *record, top, [&](Reader& reply, ResultArea& area) {
    if (reply.check(getEntryInfo(reply, mask, area)).ok()) *record = area.front();
  });
}

int32_t WGetEntryInfoWithStruct(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                                uint32_t mask, uint8_t** record, const uint8_t* recordLimit,
                                uint8_t* bottom, uint8_t** top) {
  const size_t size = RecordLayout{*record}.sizeOf(mask);
  if (size > roomBetween(*record, recordLimit)) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  VTX_TRY(storeAt(context, cursor, limit, bottom, top, [&](Reader& reply, ResultArea& names) {
    reply.check(getFields(reply, mask, *record, names));
  }));
  *record += size;
  return 0;
}
