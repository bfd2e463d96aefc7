// Packet signatures. Each request's digest is seeded with that of the last request whose reply
// verified, and each reply's with that of its own request, so no packet can be played again.
//
// The caller of these holds the connection's lock.
#pragma once

#include <sys/uio.h>

#include "comm/wrq/packet.h"
#include "dsutil/memory/buffer.h"

struct CONNECTION;

// Signs the request whose payload is `list`, into the connection's frame header. `length` is that
// of the frame, or of the datagram without its signature.
VTX_API void ConnSignRequest(CONNECTION* connection, uint32_t count, const iovec* list,
                             uint32_t length);

// Takes the signature off the end of the `*received` bytes of a datagram.
VTX_API int32_t ConnRemoveDataGramSignature(uint32_t count, const iovec* list, void* signature,
                                            uint32_t* received);

// Checks the signature in the connection's reply frame header, and advances the chain. `list`
// begins at the payload, of which it holds `received` - `headerBytes` bytes.
VTX_API int32_t ConnAuthenticateResponse(CONNECTION* connection, uint32_t count, const iovec* list,
                                         uint32_t received, uint32_t headerBytes);

// Copies the first `length` bytes of a list, with zeros for those that it lacks.
VTX_API void ConnGatherFrags(uint32_t count, const iovec* list, uint32_t length, void* target);

namespace vtx {

// A signature covers no more of a payload than this.
constexpr size_t kSignedPayloadSize = 48;

struct SigningChain {
  using Digest = SecretArray<4, uint32_t>;

  void restart(const void* sessionKey);

  SecretArray<kSessionKeySize> key;
  Digest state;
  Digest lastRequest;
};

}  // namespace vtx
