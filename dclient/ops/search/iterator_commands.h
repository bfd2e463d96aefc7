// The commands of an iterator: what each sends and gets back, and the batch that collects them.
#pragma once

#include <array>

#include "dsutil/bytes.h"
#include "vtx/iterator.h"

namespace vtx {

struct IteratorCommand {
  using Field = uint32_t DCIter::*;
  // What follows the numbers of a command.
  enum class Tail : uint8_t { None, Keys, Expression, Text };
  // What follows the code of its result.
  enum class Result : uint8_t { Nothing, Status, Entries };

  uint32_t code = 0;
  std::array<Field, 3> numbers{};  // up to the first null
  Tail tail = Tail::None;
  Result result = Result::Status;
  Field answer = nullptr;  // takes the number that follows the status, if one does
};

// Null for an unknown code.
const IteratorCommand* findIteratorCommand(uint32_t code);

[[nodiscard]] int32_t addToBatch(DCIter& iterator, uint32_t code);
void freeBatch(DCIter& iterator);

inline ByteView batchOf(const DCIter& iterator) {
  return {iterator.commands, iterator.commandsEnd};
}

}  // namespace vtx
