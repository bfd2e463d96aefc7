#include "dclient/ops/changes/change_list.h"

#include "dclient/core/context/properties.h"
#include "dclient/ops/values/write_value.h"
#include "dsutil/sync/sleep.h"

namespace vtx {
namespace {

constexpr FlagMapping kCreateFlags[] = {{CTX_CHANGE_OPTION, 0x4}};
constexpr FlagMapping kModifyFlags[] = {{CTX_CHANGE_OPTION, 0x2}};

constexpr uint32_t kItemsBetweenYields = 1024;

bool takesValue(uint32_t changeType) {
  return changeType != CHANGE_REMOVE_ATTRIBUTE && changeType != CHANGE_CLEAR_ATTRIBUTE;
}

}  // namespace

uint32_t createFlags(ContextHandle context) {
  return mapFlags(DCContextFlags(context), kCreateFlags);
}

uint32_t modifyFlags(ContextHandle context) {
  return mapFlags(DCContextFlags(context), kModifyFlags);
}

void ChangeList::writeItem(MessageWriter& writer, const DCVALUE& item, uint32_t syntax) const {
  writer.align();
  if (kind_ == Kind::Changes) writer.u32(item.type);
  writer.schemaName(item.attribute);
  if (kind_ == Kind::Values || takesValue(item.type)) {
    writeValue(writer.align().u32(1), syntax, item.length, item.value);
  }
}

ChangeList::Chunk ChangeList::write(MessageWriter& writer) const {
  if (items_ == nullptr && count_ != 0) writer.fail(ERR_INVALID_PARAMETER);
  const Placeholder total = writer.align().placeholder();
  if (name_) writeItem(writer, *name_, name_->syntax);

  uint32_t count = 0;
  for (; count < count_ && writer.ok(); ++count) {
    if (count % kItemsBetweenYields == 0) SYSleepIfNeeded();
    const DCVALUE& item = items_[count];
    const size_t start = writer.offset();
    writeItem(writer, item,
              item.attribute != nullptr ? item.syntax : namingSyntax_.value_or(item.syntax));
    if (writer.error() == ERR_INSUFFICIENT_BUFFER && count > 0) {
      writer.rewind(start);
      break;
    }
  }
  total.set(count + (name_ ? 1 : 0));
  return {count, count == count_};
}

void ChangeList::drop(Chunk chunk) {
  name_.reset();
  items_ += chunk.count;
  count_ -= chunk.count;
}

}  // namespace vtx
