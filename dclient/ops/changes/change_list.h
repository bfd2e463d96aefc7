#pragma once

#include <optional>

#include "dclient/core/messages/message_writer.h"
#include "vtx/values.h"

namespace vtx {

// In the flags of a create or a modify, on its own or in a transaction.
constexpr uint32_t kMoreChunksFollow = 0x1;

// The bits that a context adds to those flags.
uint32_t createFlags(ContextHandle context);
uint32_t modifyFlags(ContextHandle context);

// What is still to be sent of the values of a new entry, or of the changes to an old one. It points
// into the caller's array.
class ChangeList {
 public:
  // The items that went into one message.
  struct Chunk {
    uint32_t count = 0;
    bool last = false;
  };

  static ChangeList ofChanges(uint32_t count, const DCVALUE* changes) {
    return {Kind::Changes, count, changes};
  }
  static ChangeList ofValues(uint32_t count, const DCVALUE* values) {
    return {Kind::Values, count, values};
  }

  // Puts the name of the new entry in front, as a value without an attribute.
  void leadWithName(uint32_t syntax, const void* name) {
    name_ = DCVALUE{.syntax = syntax, .value = name};
  }
  // The syntax of the caller's values that have no attribute, in place of their own.
  void setNamingSyntax(uint32_t syntax) { namingSyntax_ = syntax; }

  // Writes a count and as many whole items as fit. When items are left and none fits, the writer
  // has ERR_INSUFFICIENT_BUFFER.
  Chunk write(MessageWriter& writer) const;

  // Takes a chunk that was written, and the name with it, off the list.
  void drop(Chunk chunk);

 private:
  enum class Kind { Values, Changes };

  ChangeList(Kind kind, uint32_t count, const DCVALUE* items)
      : kind_(kind), count_(count), items_(items) {}

  void writeItem(MessageWriter& writer, const DCVALUE& item, uint32_t syntax) const;

  Kind kind_;
  uint32_t count_;
  const DCVALUE* items_;
  std::optional<DCVALUE> name_;
  std::optional<uint32_t> namingSyntax_;
};

}  // namespace vtx
