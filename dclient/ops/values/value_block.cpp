#include "dclient/ops/values/value_block.h"

#include <algorithm>
#include <climits>

#include "dclient/core/names/caller_form.h"
#include "dsutil/memory/scratch.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

constexpr size_t kLengthSize = sizeof(uint32_t);

// Lays out one value from the front of a block: its record, and then what that points to.
class Layout {
 public:
  // `item` is the value with its length word, and nothing else.
  Layout(ContextHandle context, ByteView item, ByteSpan block)
      : context_(context), item_(item), block_(block), wireLength_(item.size() - kLengthSize) {}

  // Returns the size of the block. It is at least the length on the wire plus that of the records,
  // and more where the caller's form of the text needs it.
  using Step = size_t (Layout::*)();
  static Step stepFor(ValueForm form);

  int32_t error() const { return item_.ok() ? block_.error() : item_.error(); }

 private:
  size_t dnValue() {
    dn();
    return atLeast(0);
  }
  size_t stringValue() {
    string();
    return atLeast(wireLength_);
  }
  size_t boolean() {
    block_.u32(fields().boolean() ? 1 : 0);
    return atLeast(0);
  }
  size_t number() {
    block_.u32(fields().u32());
    return atLeast(wireLength_);
  }
  size_t timeStamp() {
    block_.timeStamp(fields().timeStamp());
    return atLeast(0);
  }

  size_t stringList() {
    const uint32_t count = fields().count(kLengthSize);
    const ByteSpan record = block_.reserve(sizeof(DCStringList));
    const ByteSpan slots = block_.reserve(count * sizeof(void*));
    for (size_t offset = 0; offset < slots.size(); offset += sizeof(void*)) {
      item_.align();
      store(&slots[offset], string());
    }
    fill(record, DCStringList{count, reinterpret_cast<const void* const*>(slots.data())});
    return atLeast(record.size() + slots.size() + wireLength_ - sizeof count);
  }
  size_t faxNumber() {
    const ByteSpan record = block_.reserve(sizeof(DCFaxNumber));
    fields();
    DCFaxNumber fax{unicodeString(), item_.align().u32(), 0, nullptr};
    const ByteView data = item_.data();
    fax.length = size32(data);
    fax.data = block_.position();
    block_.bytes(data);
    return fill(record, fax);
  }
  size_t email() {
    const ByteSpan record = block_.reserve(sizeof(DCEmail));
    return fill(record, DCEmail{fields().u32(), unicodeString()});
  }
  size_t path() {
    const ByteSpan record = block_.reserve(sizeof(DCPath));
    return fill(record, DCPath{fields().u32(), dn(), unicodeString()});
  }
  size_t typedName() {
    const ByteSpan record = block_.reserve(sizeof(DCTypedName));
    return fill(record, DCTypedName{fields().u32(), item_.u32(), dn()});
  }

  Reader& fields() { return item_.skip(kLengthSize); }
  size_t atLeast(size_t size) const { return std::max(size, block_.offset()); }

  template <class Record>
  size_t fill(ByteSpan slot, const Record& record) {
    if (!slot.empty()) store(slot.data(), record);
    return atLeast(sizeof record + wireLength_);
  }

  template <class Decode>
  const void* text(Decode decode) {
    uint32_t size = 0;
    block_.check(decode(ByteSpan{block_.position(), block_.remaining()}, &size));
    return block_.reserve(size).data();
  }
  const void* dn() {
    return text([&](ByteSpan out, uint32_t* size) { return readDN(context_, item_, out, size); });
  }
  const void* string() {
    return text([&](ByteSpan out, uint32_t* size) {
      return withForm(context_,
                      [&](const CallerForm& form) { return form.readString(item_, out, size); });
    });
  }
  const void* unicodeString() {
    const WireString units = item_.align().string();
    const void* place = block_.align().position();
    block_.bytes(units.bytes()).u16(0);
    return place;
  }

  ContextHandle context_;
  Reader item_;
  Writer block_;
  size_t wireLength_;
};

Layout::Step Layout::stepFor(ValueForm form) {
  switch (form) {
    case ValueForm::DN: return &Layout::dnValue;
    case ValueForm::String:
    case ValueForm::ClassName: return &Layout::stringValue;
    case ValueForm::Boolean: return &Layout::boolean;
    case ValueForm::Number: return &Layout::number;
    case ValueForm::TimeStamp: return &Layout::timeStamp;
    case ValueForm::StringList: return &Layout::stringList;
    case ValueForm::FaxNumber: return &Layout::faxNumber;
    case ValueForm::Email: return &Layout::email;
    case ValueForm::Path: return &Layout::path;
    case ValueForm::TypedName: return &Layout::typedName;
    default: return nullptr;
  }
}

// What the text takes in the caller's form shows only when it is converted, so the value is laid
// out twice: first in more room than it can need, to measure it.
int32_t layOut(ContextHandle context, ByteView item, Layout::Step step, int32_t outOfMemory,
               Buffer& block) {
  constexpr size_t kGrowth = MB_LEN_MAX / sizeof(char16_t);
  constexpr size_t kFixedRoom = sizeof(DCFaxNumber) + VTX_TUNED_NAME_SIZE;
  constexpr size_t kShortValueRoom = 8192;

  Scratch<uint8_t, kShortValueRoom> ample;
  if (item.size() > (UINT32_MAX - kFixedRoom) / kGrowth ||
      ample.resize(kFixedRoom + kGrowth * item.size()) != 0) {
    return DSMakeError(outOfMemory);
  }
  Layout trial{context, item, ample.span()};
  const size_t size = (trial.*step)();
  VTX_TRY(trial.error());

  if (block.allocate(size) != 0) return DSMakeError(outOfMemory);
  std::ranges::fill(block, 0);
  Layout layout{context, item, block};
  (layout.*step)();
  return layout.error();
}

}  // namespace

int32_t readValueBlock(ContextHandle context, Reader& reader, uint32_t syntax, Buffer& block) {
  block.reset();
  const Layout::Step step = Layout::stepFor(formOf(syntax));
  if (step == nullptr) return DSMakeError(ERR_CANNOT_DECODE);

  const uint8_t* start = reader.position();
  if (reader.data().empty()) return reader.error();
  return layOut(context, {start, reader.position()}, step,
                syntax == SYNTAX_TYPED_NAME ? ERR_INSUFFICIENT_MEMORY : ERR_INSUFFICIENT_BUFFER,
                block);
}

}  // namespace vtx

using namespace vtx;

int32_t DCWGetValue(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                    uint32_t syntax, uint32_t* length, void** value) {
  setIfWanted(length, 0);
  if (value == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *value = nullptr;
  Buffer block;
  VTX_TRY(readAt(cursor, limit, [&](Reader& reader) {
    reader.check(readValueBlock(context, reader, syntax, block));
  }));
  setIfWanted(length, block.size());
  *value = block.release();
  return 0;
}

int32_t DCWGetCIList(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                     uint32_t* length, void** value) {
  return DCWGetValue(context, cursor, limit, SYNTAX_STRING_LIST_1, length, value);
}

int32_t DCWGetFaxNumber(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                        uint32_t* length, void** value) {
  return DCWGetValue(context, cursor, limit, SYNTAX_FAX_NUMBER, length, value);
}

int32_t DCWGetEmail(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                    uint32_t* length, void** value) {
  return DCWGetValue(context, cursor, limit, SYNTAX_EMAIL, length, value);
}

int32_t DCWGetPath(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                   uint32_t* length, void** value) {
  return DCWGetValue(context, cursor, limit, SYNTAX_PATH, length, value);
}

int32_t DCWGetTypedName(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                        uint32_t* length, void** value) {
  return DCWGetValue(context, cursor, limit, SYNTAX_TYPED_NAME, length, value);
}
