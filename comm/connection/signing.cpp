/*
 * Computes and checks the MD4 signatures that chain requests and replies together. ConnSignRequest
 * derives a digest from `state` and keeps it in `lastRequest`; ConnAuthenticateResponse seeds the
 * expected reply digest with that and, on a match, moves it into `state`. Each signed request
 * therefore has to be followed by the check of its own reply before the next is signed.
 */
#include "comm/connection/signing.h"

#include <openssl/crypto.h>

#include "comm/connection/connection.h"
#include "comm/wrq/piece_list.h"
#include "dsutil/codecs/md4.h"
#include "dsutil/wire/writer.h"

namespace vtx {
namespace {

// One MD4 block. The 48 payload bytes leave 16 for the key, length, code, status and padding.
constexpr size_t kBlockSize = 64;

// What a signature says about a packet.
struct SignedFields {
  uint32_t length;
  uint8_t code;  // the function of a request, the completion code of a reply
  uint8_t status;
  Pieces payload;
};

SigningChain::Digest digestOf(const CONNECTION& connection, const SignedFields& packet,
                              const SigningChain::Digest& seed) {
  SecretArray<kBlockSize> block;
  Writer writer{block};
  writer.bytes(connection.signing.key);
  // The byte order of the length depends on the transport, and both ends must agree on it or no
  // digest matches.
  connection.isStream() ? writer.be32(packet.length) : writer.u32(packet.length);
  writer.u8(packet.code).u8(packet.status).align();
  gather(packet.payload, 0, writer.reserve(kSignedPayloadSize));

  SigningChain::Digest digest;
  ATMD4Digest64(block.data(), seed.data(), digest.data());
  return digest;
}

}  // namespace

void SigningChain::restart(const void* sessionKey) {
  copyBytes(key.data(), byteView(sessionKey, key.size()));
  ATMD4Init64(state.data());
}

}  // namespace vtx

using namespace vtx;

void ConnSignRequest(CONNECTION* connection, uint32_t count, const iovec* list, uint32_t length) {
  SigningChain& chain = connection->signing;
  // `state` stays as it is until the reply verifies, so after a failed exchange the next request
  // is seeded with the same value.
  chain.lastRequest =
      digestOf(*connection, {length, connection->request.function, 0, {list, count}}, chain.state);
  connection->requestFrame.signature = load<Signature>(chain.lastRequest.data());
}

int32_t ConnRemoveDataGramSignature(uint32_t count, const iovec* list, void* signature,
                                    uint32_t* received) {
  // This also keeps the subtraction below from wrapping.
  if (*received < kSignatureSize) return DSMakeError(ERR_SECURE_WRQ_VIOLATION);
  *received -= kSignatureSize;
  Signature taken;
  gather({list, count}, *received, taken);
  store(signature, taken);
  return 0;
}

int32_t ConnAuthenticateResponse(CONNECTION* connection, uint32_t count, const iovec* list,
                                 uint32_t received, uint32_t headerBytes) {
  if (received < headerBytes) return DSMakeError(ERR_SECURE_WRQ_VIOLATION);
  SecretArray<kSignedPayloadSize> start;
  // With 100 bytes received and 30 of headers, 48 of the 70 payload bytes are used. With 50
  // received it is 20, and the rest of the signed area counts as zeros.
  const iovec payload{start.data(), std::min<size_t>(received - headerBytes, start.size())};
  gather({list, count}, 0, bytesOf(payload));

  SigningChain& chain = connection->signing;
  const WRQStreamReplyHeader& frame = connection->replyFrame;
  const SignedFields fields{connection->isStream() ? uint32_t{frame.length} : received,
                            connection->reply.completionCode,
                            connection->reply.status,
                            {&payload, 1}};
  const SigningChain::Digest expected = digestOf(*connection, fields, chain.lastRequest);
  // The comparison takes the same time wherever the bytes differ, and covers only the leading part
  // of the digest that the frame carries.
  if (CRYPTO_memcmp(expected.data(), frame.signature.data(), frame.signature.size()) != 0) {
    return DSMakeError(ERR_SECURE_WRQ_VIOLATION);
  }
  chain.state = chain.lastRequest;
  return 0;
}

void ConnGatherFrags(uint32_t count, const iovec* list, uint32_t length, void* target) {
  gather({list, count}, 0, byteSpan(target, length));
}
