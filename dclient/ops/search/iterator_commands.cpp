#include "dclient/ops/search/iterator_commands.h"

#include <algorithm>

#include "dclient/ops/search/expression_encoder.h"
#include "dsutil/memory/buffer.h"

namespace vtx {
namespace {

using Tail = IteratorCommand::Tail;
using Result = IteratorCommand::Result;

constexpr uint32_t kBlockSize = 8192;
constexpr uint32_t kFirstBlockCount = 8;
constexpr uint32_t kMinFreeBytes = 256;

constexpr IteratorCommand kCommands[] = {
    {.code = ITER_COMMAND_1},
    {.code = ITER_COMMAND_2, .answer = &DCIter::result1},
    {.code = ITER_COMMAND_3,
     .numbers = {&DCIter::argument2, &DCIter::argument3, &DCIter::argument4},
     .answer = &DCIter::count},
    {.code = ITER_GET_TOKEN, .answer = &DCIter::token},
    {.code = ITER_ENTRIES_1, .result = Result::Entries},
    {.code = ITER_RELEASE},
    {.code = ITER_SEND, .result = Result::Nothing},
    {.code = ITER_ENTRIES_2, .numbers = {&DCIter::argument2}, .result = Result::Entries},
    {.code = ITER_COMMAND_9, .answer = &DCIter::result3},
    {.code = ITER_ENTRIES_3, .numbers = {&DCIter::argument2}, .result = Result::Entries},
    {.code = ITER_ENTRIES_4,
     .numbers = {&DCIter::argument2, &DCIter::argument5},
     .result = Result::Entries},
    {.code = ITER_ENTRIES_5,
     .numbers = {&DCIter::argument2, &DCIter::argument5},
     .result = Result::Entries},
    {.code = ITER_COMMAND_13, .numbers = {&DCIter::argument6, &DCIter::argument2}},
    {.code = ITER_COMMAND_14, .numbers = {&DCIter::argument1}},
    {.code = ITER_KEYS,
     .numbers = {&DCIter::keyCount},
     .tail = Tail::Keys,
     .answer = &DCIter::result5},
    {.code = ITER_EXPRESSION, .tail = Tail::Expression},
    {.code = ITER_COMMAND_17,
     .numbers = {&DCIter::argument2, &DCIter::argument7},
     .answer = &DCIter::result2},
    {.code = ITER_TEXT_1, .tail = Tail::Text},
    {.code = ITER_COMMAND_19, .answer = &DCIter::result6},
    {.code = ITER_COMMAND_20, .answer = &DCIter::result6},
    {.code = ITER_COMMAND_21, .answer = &DCIter::result5},
    {.code = ITER_COMMAND_22, .answer = &DCIter::result4},
    {.code = ITER_COMMAND_23, .answer = &DCIter::result6},
    {.code = ITER_COMMAND_24, .answer = &DCIter::result6},
    {.code = ITER_TEXT_2, .tail = Tail::Text},
    {.code = ITER_COMMAND_26, .result = Result::Nothing},
    {.code = ITER_COMMAND_27,
     .numbers = {&DCIter::argument2, &DCIter::argument3, &DCIter::argument4},
     .answer = &DCIter::count},
};

const uint8_t* limitOf(const DCIter& iterator) {
  return iterator.commands + size_t{iterator.blockCount} * kBlockSize;
}

int32_t makeRoom(DCIter& iterator) {
  const bool exists = iterator.commands != nullptr;
  if (exists && roomBetween(iterator.commandsEnd, limitOf(iterator)) >= kMinFreeBytes) return 0;

  const uint32_t blockCount = exists ? iterator.blockCount + 1 : kFirstBlockCount;
  Buffer larger;
  VTX_TRY(larger.allocate(uint64_t{blockCount} * kBlockSize));
  const ByteView batch = batchOf(iterator);
  copyBytes(larger.data(), batch);
  freeBatch(iterator);
  iterator.commands = larger.release();
  iterator.commandsEnd = iterator.commands + batch.size();
  iterator.blockCount = blockCount;
  return 0;
}

void writeKey(MessageWriter& writer, const DCIterKey& key) {
  writer.u32(key.kind);
  if (key.kind == ITER_KEY_ATTRIBUTE) writer.schemaName(key.attribute).align();
}

void writeKeys(MessageWriter& writer, const DCIter& iterator) {
  if (iterator.keys == nullptr) {
    if (iterator.keyCount > 0) writer.fail(ERR_INVALID_PARAMETER);
    return;
  }
  for (const DCIterKey& key : std::span{iterator.keys, iterator.keyCount}) writeKey(writer, key);
}

void writeText(MessageWriter& writer, const DCIter& iterator) {
  const uint32_t kind = iterator.argument5;
  writeKey(writer, {kind, iterator.attribute});
  kind == ITER_KEY_RDN ? writer.rdn(iterator.text) : writer.callerString(iterator.text);
  writer.align();
}

void writeCommand(MessageWriter& writer, const IteratorCommand& command, const DCIter& iterator) {
  writer.u32(command.code);
  for (const IteratorCommand::Field field : command.numbers) {
    if (field != nullptr) writer.u32(iterator.*field);
  }
  switch (command.tail) {
    case Tail::None: break;
    case Tail::Keys: writeKeys(writer, iterator); break;
    case Tail::Expression: writeExpressionOf(writer, iterator.filter); break;
    case Tail::Text: writeText(writer, iterator); break;
  }
}

}  // namespace

const IteratorCommand* findIteratorCommand(uint32_t code) {
  const auto* found = std::ranges::find(kCommands, code, &IteratorCommand::code);
  return found != std::end(kCommands) ? found : nullptr;
}

int32_t addToBatch(DCIter& iterator, uint32_t code) {
  const IteratorCommand* command = findIteratorCommand(code);
  if (command == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  VTX_TRY(makeRoom(iterator));
  return writeAt(iterator.context, &iterator.commandsEnd, limitOf(iterator),
                 [&](MessageWriter& writer) { writeCommand(writer, *command, iterator); });
}

void freeBatch(DCIter& iterator) {
  DMFree(std::exchange(iterator.commands, nullptr));
  iterator.commandsEnd = nullptr;
  iterator.blockCount = 0;
}

}  // namespace vtx
