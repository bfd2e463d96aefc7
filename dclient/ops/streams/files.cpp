#include "dclient/ops/streams/files.h"

#include <array>

#include "dclient/core/context/properties.h"
#include "dclient/core/messages/connection_use.h"
#include "dclient/core/messages/exchange.h"
#include "dclient/ops/streams/pieces.h"
#include "dsutil/output.h"
#include "dsutil/wire/writer.h"

using namespace vtx;

namespace {

constexpr uint32_t kBlockSize = 512;

using Header = std::array<uint8_t, 13>;

uint32_t restOfBlock(uint32_t offset) { return kBlockSize - offset % kBlockSize; }

int32_t writeHeader(Header& header, uint32_t file, uint32_t offset, size_t count) {
  if (count > UINT16_MAX) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  return Writer{header}
      .u8(0)
      .be16(0)
      .u32(file)
      .be32(offset)
      .be16(static_cast<uint16_t>(count))
      .error();
}

int32_t readPiece(const ConnectionUse& connection, uint32_t file, uint32_t offset, ByteSpan room,
                  uint32_t& got) {
  Header header;
  VTX_TRY(writeHeader(header, file, offset, room.size()));
  std::array<uint8_t, sizeof(uint16_t)> count{};
  const NCFRAGMENT request = fragmentOf(header);
  const NCFRAGMENT reply[] = {fragmentOf(count), fragmentOf(room)};
  uint32_t length = 0;
  VTX_TRY(connection.exchange(number(WRQFunction::ReadFile), {&request, 1}, reply, &length));
  VTX_TRY(checkReadReply(length, size32(count), loadBE16(count.data()), room));
  got = loadBE16(count.data());
  return 0;
}

int32_t writePiece(const ConnectionUse& connection, uint32_t file, uint32_t offset,
                   ByteView piece) {
  Header header;
  VTX_TRY(writeHeader(header, file, offset, piece.size()));
  const NCFRAGMENT request[] = {fragmentOf(header), fragmentOf(piece)};
  return connection.exchange(number(WRQFunction::WriteFile), request, {}, nullptr);
}

// Runs transfer(connection, total) on the context's connection, and reports the total.
template <class Transfer>
int32_t onConnection(ContextHandle context, uint32_t* reported, Transfer transfer) {
  uint32_t total = 0;
  int32_t error = DCCheckConnSecurity(context);
  if (error == 0) error = transfer(ConnectionUse{*findContext(context)}, total);
  setIfWanted(reported, total);
  return error;
}

}  // namespace

int32_t DCFileRead(ContextHandle context, uint32_t file, uint32_t offset, uint32_t count,
                   void* buffer, uint32_t* bytesRead) {
  if (count == 0) return DSMakeError(ERR_INVALID_PARAMETER);
  VTX_TRY(checkStreamRange(offset, count, buffer));
  return onConnection(context, bytesRead, [&](const ConnectionUse& connection, uint32_t& total) {
    return readPieces(offset, byteSpan(buffer, count), restOfBlock, total,
                      [&](uint32_t at, ByteSpan room, uint32_t& got) {
                        return readPiece(connection, file, at, room, got);
                      });
  });
}

int32_t DCFileWrite(ContextHandle context, uint32_t file, uint32_t offset, uint32_t count,
                    const void* data, uint32_t* bytesWritten) {
  VTX_TRY(checkStreamRange(offset, count, data));
  return onConnection(context, bytesWritten, [&](const ConnectionUse& connection, uint32_t& total) {
    return writePieces(
        offset, byteView(data, count), restOfBlock, total,
        [&](uint32_t at, ByteView piece) { return writePiece(connection, file, at, piece); });
  });
}

int32_t NCReadFromFile(ConnHandle connection, uint32_t file, uint32_t offset, uint32_t count,
                       void* buffer, uint32_t* bytesRead) {
  VTX_TRY(checkStreamRange(offset, count, buffer));
  uint32_t got = 0;
  const int32_t error =
      readPiece(ConnectionUse{connection}, file, offset, byteSpan(buffer, count), got);
  setIfWanted(bytesRead, got);
  return error;
}

int32_t NCWriteToFile(ConnHandle connection, uint32_t file, uint32_t offset, uint32_t count,
                      const void* data) {
  VTX_TRY(checkStreamRange(offset, count, data));
  return writePiece(ConnectionUse{connection}, file, offset, byteView(data, count));
}
