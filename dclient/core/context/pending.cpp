#include "dclient/core/context/pending.h"

#include "dclient/core/context/context.h"
#include "dclient/core/messages/connection_use.h"
#include "dclient/core/messages/request.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kCloseIterationSize = 12;
constexpr uint32_t kCloseStreamSize = 78;
constexpr uint32_t kCloseFileSize = 7;

int32_t checkOpen(const DContext::Stream& stream) {
  return stream.isOpen() ? 0 : DSMakeError(VTX_NO_OPEN_STREAM);
}

int32_t closeFile(const ConnectionUse& connection, uint32_t file) {
  std::array<uint8_t, kCloseFileSize> bytes;
  const NCFRAGMENT request = fragmentOf(Writer{bytes}.u8(0).be16(0).u32(file).written());
  return connection.exchange(number(WRQFunction::CloseFile), {&request, 1}, {}, nullptr);
}

}  // namespace

int32_t DCGetContextIterationInfo(ContextHandle handle, uint32_t verb, uint32_t* iteration,
                                  void** state) {
  if (iteration == nullptr || state == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  *iteration = VTX_NO_ITERATION;
  *state = nullptr;
  return withContext(handle, [&](DContext& context) {
    if (!context.iteration.state) return 0;
    if (context.iteration.verb != verb) return DCCloseContextIteration(handle);
    *iteration = std::exchange(context.iteration.handle, VTX_NO_ITERATION);
    *state = context.iteration.state.release();
    return 0;
  });
}

int32_t DCSetContextIterationInfo(ContextHandle handle, uint32_t verb, uint32_t iteration,
                                  void* state) {
  return withContext(handle, [&](DContext& context) {
    if (context.iteration.state.get() != state) context.iteration.state.reset(state);
    context.iteration.handle = iteration;
    context.iteration.verb = verb;
  });
}

int32_t DCCloseContextIteration(ContextHandle handle) {
  return withContext(handle, [&](DContext& context) {
    const DContext::Iteration pending = std::exchange(context.iteration, {});
    if (pending.handle != VTX_NO_ITERATION) DCCloseIteration(handle, pending.handle, pending.verb);
  });
}

int32_t DCCloseIteration(ContextHandle handle, uint32_t iteration, uint32_t verb) {
  Request request{handle, Verb::CloseIteration, kCloseIterationSize};
  request.version(0).u32(iteration).u32(verb);
  return request.send(kNoReply);
}

int32_t DCGetContextStreamHandle(ContextHandle handle, uint32_t* stream, uint32_t* kind) {
  return withContext(handle, [&](const DContext& context) {
    setIfWanted(stream, context.stream.handle);
    setIfWanted(kind, context.stream.kind);
    return checkOpen(context.stream);
  });
}

int32_t DCGetContextStreamSize(ContextHandle handle, uint32_t* size) {
  return withContext(handle, [&](const DContext& context) {
    VTX_TRY(checkOpen(context.stream));
    setIfWanted(size, context.stream.size);
    return 0;
  });
}

int32_t DCSetContextStreamHandle(ContextHandle handle, uint32_t stream, uint32_t kind) {
  return withContext(handle, [&](DContext& context) {
    context.stream = {stream, kind, context.stream.size};
  });
}

int32_t DCSetContextStreamSize(ContextHandle handle, uint32_t size) {
  return withContext(handle, [&](DContext& context) { context.stream.size = size; });
}

int32_t DCClearContextStreamHandle(ContextHandle handle) {
  return withContext(handle, [](DContext& context) { context.stream = {}; });
}

int32_t DCClearContextStreamSize(ContextHandle handle) {
  return DCSetContextStreamSize(handle, UINT32_MAX);
}

int32_t DCCloseStream(ContextHandle handle) {
  return withContext(handle, [&](DContext& context) {
    const DContext::Stream stream = std::exchange(context.stream, {});
    VTX_TRY(checkOpen(stream));
    if (stream.kind == STREAM_KIND_FILE) return closeFile(ConnectionUse{context}, stream.handle);
    Request request{handle, Verb::CloseStream, kCloseStreamSize};
    request.version(0).u32(0).u32(stream.handle);
    return request.send();
  });
}

int32_t NCCloseFile(ConnHandle connection, uint32_t file) {
  return closeFile(ConnectionUse{connection}, file);
}
