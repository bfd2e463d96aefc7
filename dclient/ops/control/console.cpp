#include "dclient/ops/control/console.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/request.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/schema/name_lists.h"
#include "dsutil/names/espec.h"
#include "vtx/values.h"

using namespace vtx;

namespace {

enum class Function : uint32_t {
  Reload = 0,
  ScheduleProcess = 1,
  ServerState = 3,
  Versions = 4,
  SchemaSync = 5,
  Transport = 6,
  ChangeCache = 8,
  Process = 9,
  WriteParameter = 13,
};

constexpr uint32_t kReloadByName = 0x1;
constexpr uint32_t kReadVersions = 0x1;

constexpr uint32_t kOrdinarySize = 1024;
constexpr uint32_t kChangeCacheSize = 536;
constexpr uint32_t kVersionsReplyRoom = 256;
constexpr uint32_t kTransportReplyRoom = 40;

// The bit that selects each value of a parameter block.
constexpr uint32_t kTransportBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
constexpr uint32_t kTransportAllowed = 0x7FF;
constexpr uint32_t kProcessBits[] = {0x2,      0x4,     0x8,     0x10,     0x20,      0x40,
                                     0x80,     0x100,   0x400,   0x200,    0x800,     0x1000,
                                     0x2000,   0x4000,  0x8000,  0x10000,  0x1000000, 0x20000,
                                     0x800000, 0x40000, 0x80000, 0x100000, 0x200000,  0x400000};
constexpr uint32_t kProcessAllowed = 0x1FFFFFF;

// A version, the function, its flags, a length and the data.
class ConsoleRequest : public Request {
 public:
  ConsoleRequest(ContextHandle context, Function function, uint32_t flags,
                 size_t size = kOrdinarySize)
      : Request(context, Verb::Console, size) {
    length_ = version(0).u32(static_cast<uint32_t>(function)).u32(flags).placeholder();
    dataStart_ = offset();
  }

  // Sets the length, which is 0 until then. Some functions count words that are not in the data.
  ConsoleRequest& countData(uint32_t extraWords = 0) {
    length_.set(static_cast<uint32_t>(offset() - dataStart_ + extraWords * sizeof(uint32_t)));
    return *this;
  }

 private:
  Placeholder length_;
  size_t dataStart_;
};

// The values of a parameter block that its selector picks.
struct Selection {
  uint32_t selector;
  std::span<const uint32_t> bits;
  std::span<uint32_t> values;

  bool reads() const { return hasAny(selector, PARAMETERS_READ); }

  template <class Visit>
  void forEach(Visit visit) const {
    for (size_t i = 0; i < bits.size(); ++i) {
      if (hasAny(selector, bits[i])) visit(values[i]);
    }
  }

  int32_t get(ConsoleRequest& request, uint32_t replyRoom) const {
    VTX_TRY(request.send(replyRoom));
    Reader reply = request.reply();
    forEach([&](uint32_t& value) { value = reply.u32(); });
    return reply.errorAs(ERR_INVALID_RESPONSE);
  }

  int32_t set(ConsoleRequest& request, uint32_t extraWords) const {
    forEach([&](uint32_t value) { request.u32(value); });
    return request.countData(extraWords).send(kNoReply);
  }
};

int32_t getVersions(ContextHandle context, uint32_t& count, uint32_t* values) {
  ConsoleRequest request{context, Function::Versions, kReadVersions};
  VTX_TRY(request.send(kVersionsReplyRoom));
  Reader reply = request.reply();
  const uint32_t announced = reply.u32();
  VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));
  if (announced > std::exchange(count, announced)) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  if (announced > reply.remaining() / sizeof *values) return DSMakeError(ERR_INVALID_RESPONSE);
  copyBytes(values, reply.bytes(announced * sizeof *values));
  return 0;
}

int32_t setVersions(ContextHandle context, std::span<const uint32_t> values) {
  ConsoleRequest request{context, Function::Versions, 0, kOrdinarySize + values.size_bytes()};
  request.bytes(byteView(values.data(), values.size_bytes()));
  return request.countData().send(kNoReply);
}

void writeParameterValue(MessageWriter& request, uint32_t syntax, uint32_t value) {
  switch (syntax) {
    case SYNTAX_NUMBER_1:
    case SYNTAX_NUMBER_4: request.u32(sizeof(uint32_t)).u32(value); break;
    case SYNTAX_BOOLEAN: request.u32(sizeof(uint8_t)).u8(static_cast<uint8_t>(value)); break;
    default: request.fail(ERR_REQUEST_NOT_SUPPORTED);
  }
}

}  // namespace

int32_t DCExplicitReload(ContextHandle context, const void* name) {
  ConsoleRequest request{context, Function::Reload, bitsIf(name != nullptr, kReloadByName)};
  if (name == nullptr) return request.send(kNoReply);
  return withContext(context, [&](const DContext& record) {
    DNBuffer text;
    VTX_TRY(CallerForm{record}.toUnicode(name, text));
    request.espec(especOfName(text.data(), record.names->delimiters()));
    return request.countData(2).send(kNoReply);
  });
}

int32_t DCScheduleProcess(ContextHandle context, uint32_t process, uint32_t argument,
                          uint32_t flags) {
  ConsoleRequest request{context, Function::ScheduleProcess, flags};
  request.u32(process).u32(argument);
  if (process == PROCESS_WITH_ENTRY && !hasAny(flags, SCHEDULE_WITHOUT_ENTRY)) {
    request.espec(especOfEntryID(DCContextEntryID(context)));
  }
  return request.countData().send(kNoReply);
}

int32_t DCSkulkControl(ContextHandle /*context*/, uint32_t /*flags*/) { return 0; }

int32_t DCServerStateControl(ContextHandle context, const DCServerState* state) {
  if (state == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const bool hasNames = hasAny(state->flags, SERVER_STATE_NAMES);
  const std::span names{state->names, hasNames ? state->nameCount : 0};
  if (!names.empty() && names.data() == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  size_t size = kOrdinarySize;
  for (const void* name : names) size += WSizeOfDCString(context, name);

  ConsoleRequest request{context, Function::ServerState, state->flags, size};
  if (hasAny(state->flags, SERVER_STATE_VALUE)) request.u32(state->value);
  if (hasNames) request.u32(state->nameCount).u32(state->word);
  for (const void* name : names) request.align().callerString(name);
  return request.countData(1).send(kNoReply);
}

int32_t DCVersionControl(ContextHandle context, uint32_t get, uint32_t* count, uint32_t* values) {
  if (count == nullptr || (values == nullptr && *count != 0))
    return DSMakeError(ERR_INVALID_PARAMETER);
  return get != 0 ? getVersions(context, *count, values) : setVersions(context, {values, *count});
}

int32_t DCSchemaSyncControl(ContextHandle context, uint32_t /*reserved*/, uint32_t flags,
                            uint32_t value) {
  ConsoleRequest request{context, Function::SchemaSync, flags};
  if (hasAny(flags, SCHEMA_SYNC_VALUE)) request.u32(value);
  return request.countData().send(kNoReply);
}

int32_t DCTransportControl(ContextHandle context, uint32_t word,
                           DCTransportParameters* parameters) {
  if (parameters == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (hasAny(parameters->selector, ~kTransportAllowed)) return DSMakeError(ERR_INVALID_REQUEST);
  const Selection selection{parameters->selector, kTransportBits, parameters->values};
  ConsoleRequest request{context, Function::Transport, selection.selector};
  request.u32(word);
  return selection.reads() ? selection.get(request, kTransportReplyRoom)
                           : selection.set(request, 1);
}

int32_t DCProcessControl(ContextHandle context, uint32_t /*reserved*/,
                         DCProcessParameters* parameters) {
  if (parameters == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  if (hasAny(parameters->selector, ~kProcessAllowed)) return DSMakeError(ERR_INVALID_REQUEST);
  const Selection selection{parameters->selector, kProcessBits, parameters->values};
  ConsoleRequest request{context, Function::Process, selection.selector};
  return selection.reads() ? selection.get(request, sizeof parameters->values)
                           : selection.set(request, 0);
}

int32_t DCChangeCacheControl(ContextHandle context, const void* name) {
  ConsoleRequest request{context, Function::ChangeCache, 0, kChangeCacheSize};
  request.dn(name);
  return request.countData(2).send(kNoReply);
}

int32_t DCWriteParmControl(ContextHandle context, uint32_t parameter, uint32_t syntax,
                           uint32_t value, uint32_t word, uint32_t flags) {
  if (context == 0) return DSMakeError(ERR_ZERO_CONTEXT);
  ConsoleRequest request{context, Function::WriteParameter, 0};
  request.u32(0).u32(1).u32(parameter).u32(flags);
  if (!hasAny(flags, WRITE_PARM_NO_VALUE))
    writeParameterValue(request.u32(word).u32(syntax), syntax, value);
  VTX_TRY(request.countData().send());

  // A result and one more word for each parameter.
  Reader reply = request.reply();
  int32_t result = 0;
  for (uint32_t left = reply.skip(sizeof(uint32_t)).count(2 * sizeof(uint32_t)); left > 0; --left) {
    result = reply.i32();
    reply.skip(sizeof(uint32_t));
  }
  return reply.ok() ? result : DSMakeError(ERR_INVALID_RESPONSE);
}
