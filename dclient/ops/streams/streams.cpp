#include "dclient/ops/streams/streams.h"

#include "dclient/core/context/context.h"
#include "dclient/core/messages/request.h"
#include "dclient/ops/streams/files.h"
#include "dclient/ops/streams/pieces.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kOpenSize = 86;
constexpr uint32_t kFileVersion = 0;
constexpr uint32_t kVerbVersion = 1;

// The most bytes that one read or write of the verb kind moves.
constexpr uint32_t kMostChunkBytes = 65280;

using Header = std::array<uint32_t, 6>;

uint32_t chunkSize(uint32_t /*offset*/) { return kMostChunkBytes; }

Header headerOf(uint32_t stream, uint32_t offset, ByteView chunk) {
  return {0, 0, stream, offset, 0, size32(chunk)};
}

int32_t openStream(ContextHandle context, uint32_t version, const void* attribute, uint32_t mode,
                   uint32_t* size) {
  if (mode < STREAM_READ || mode > STREAM_READ_WRITE) return DSMakeError(ERR_INVALID_PARAMETER);
  Request request{context, Verb::OpenStream, kOpenSize};
  VTX_TRY(request.version(version).u32(mode).entryID().schemaName(attribute).error());
  DCCloseStream(context);
  VTX_TRY(request.send());

  Reader reply = request.reply();
  const uint32_t stream = reply.u32();
  VTX_TRY(reply.error());
  DCSetContextStreamHandle(context, stream,
                           version == kVerbVersion ? STREAM_KIND_VERB : STREAM_KIND_FILE);
  const uint32_t length = reply.u32();
  if (size != nullptr && !reply.ok()) {
    DCCloseStream(context);
    return reply.error();
  }
  setIfWanted(size, length);
  return DCSetContextStreamSize(context, length);
}

int32_t readChunk(ContextHandle context, uint32_t stream, uint32_t offset, ByteSpan room,
                  uint32_t& got) {
  Header header = headerOf(stream, offset, room);
  uint32_t count = 0;
  const NCFRAGMENT request{header.data(), sizeof header};
  const NCFRAGMENT reply[] = {{&count, sizeof count}, fragmentOf(room)};
  uint32_t length = 0;
  const int32_t error =
      DCFragRequest(context, number(Verb::ReadStream), 1, &request, size32(reply), reply, &length);
  // A reply that overflows is a remote failure, but here its count tells why.
  if (error != ERR_REMOTE_FAILURE || count <= room.size()) VTX_TRY(error);
  VTX_TRY(checkReadReply(length, sizeof count, count, room));
  got = count;
  return 0;
}

int32_t writeChunk(ContextHandle context, uint32_t stream, uint32_t offset, ByteView chunk) {
  Header header = headerOf(stream, offset, chunk);
  const NCFRAGMENT request[] = {{header.data(), sizeof header}, fragmentOf(chunk)};
  return DCFragRequest(context, number(Verb::WriteStream), size32(request), request, 0, nullptr,
                       nullptr);
}

int32_t readStream(ContextHandle context, uint32_t offset, uint32_t count, void* buffer,
                   uint32_t& total) {
  uint32_t stream = 0;
  uint32_t kind = 0;
  VTX_TRY(DCGetContextStreamHandle(context, &stream, &kind));
  if (kind == STREAM_KIND_FILE) return DCFileRead(context, stream, offset, count, buffer, &total);
  VTX_TRY(checkStreamRange(offset, count, buffer));
  return readPieces(offset, byteSpan(buffer, count), chunkSize, total,
                    [&](uint32_t at, ByteSpan room, uint32_t& got) {
                      return readChunk(context, stream, at, room, got);
                    });
}

int32_t writeStream(ContextHandle context, uint32_t offset, uint32_t count, const void* data,
                    uint32_t& total) {
  uint32_t stream = 0;
  uint32_t kind = 0;
  VTX_TRY(DCGetContextStreamHandle(context, &stream, &kind));
  if (kind == STREAM_KIND_FILE) return DCFileWrite(context, stream, offset, count, data, &total);
  VTX_TRY(checkStreamRange(offset, count, data));
  return writePieces(
      offset, byteView(data, count), chunkSize, total,
      [&](uint32_t at, ByteView chunk) { return writeChunk(context, stream, at, chunk); });
}

}  // namespace

int32_t DCOpenStream(ContextHandle context, const void* attribute, uint32_t mode, uint32_t* size) {
  return tryVersions({kVerbVersion, kFileVersion}, [&](uint32_t version) {
    return openStream(context, version, attribute, mode, size);
  });
}

int32_t DCOpenStreamV1(ContextHandle context, const void* attribute, uint32_t mode,
                       uint32_t* size) {
  return openStream(context, kVerbVersion, attribute, mode, size);
}

int32_t DCOpenStreamV0(ContextHandle context, const void* attribute, uint32_t mode,
                       uint32_t* size) {
  return openStream(context, kFileVersion, attribute, mode, size);
}

int32_t DCReadStream(ContextHandle context, uint32_t offset, uint32_t count, void* buffer,
                     uint32_t* bytesRead) {
  uint32_t total = 0;
  const int32_t error = readStream(context, offset, count, buffer, total);
  setIfWanted(bytesRead, total);
  return error == 0 && bytesRead == nullptr && total != count ? DSMakeError(ERR_END_OF_STREAM)
                                                              : error;
}

int32_t DCWriteStream(ContextHandle context, uint32_t offset, uint32_t count, const void* data,
                      uint32_t* bytesWritten) {
  uint32_t total = 0;
  const int32_t error = writeStream(context, offset, count, data, total);
  setIfWanted(bytesWritten, total);
  withContext(context, [&](DContext& record) {
    const auto end =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + total, UINT32_MAX));
    if (total > 0) record.stream.size = std::max(record.stream.size, end);
    if (count == 0 && error == 0) record.stream.size = offset;
  });
  return error;
}
