// Message protection through GSS-API, within rooms of a fixed length.
#include <algorithm>

#include "crypto/portable/function_table.h"
#include "crypto/portable/oxk_client_api.h"
#include "dsutil/memory/scratch.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

using Gss = OXKClientFunctionTable::Gss;

// A packet has at most four fragments; the header, the sign-only buffer and the trailer join them.
constexpr size_t kUsualFragments = 4;
constexpr size_t kBuffersBesideData = 3;
using IoVector = Scratch<gss_iov_buffer_desc, kUsualFragments + kBuffersBesideData>;

// Without a data buffer MIT Kerberos measures and wraps for integrity, whatever it is asked.
constexpr gss_buffer_desc kNoData{};

struct TokenLengths {
  size_t header;
  size_t trailer;
};

int32_t toResult(OM_uint32 majorStatus) { return static_cast<int32_t>(majorStatus); }

int32_t measureTokens(const Gss& gss, gss_ctx_id_t security, bool confidential,
                      TokenLengths& lengths) {
  gss_iov_buffer_desc buffers[] = {{GSS_IOV_BUFFER_TYPE_HEADER},
                                   {GSS_IOV_BUFFER_TYPE_DATA, kNoData},
                                   {GSS_IOV_BUFFER_TYPE_PADDING},
                                   {GSS_IOV_BUFFER_TYPE_TRAILER}};
  OM_uint32 minor = 0;
  VTX_TRY(toResult(gss.wrapIovLength(&minor, security, confidential, GSS_C_QOP_DEFAULT, nullptr,
                                     buffers, static_cast<int>(std::size(buffers)))));
  const auto& [header, data, padding, trailer] = buffers;
  if (padding.buffer.length != 0) return DSMakeError(ERR_SYSTEM_FAILURE);
  lengths = {header.buffer.length, trailer.buffer.length};
  return 0;
}

// A token at the start of its room. In too small a room it is cut short, and GSS-API refuses it.
class Token {
 public:
  Token(const gss_buffer_desc& room, size_t length)
      : room_(byteSpan(room.value, room.length)), length_(std::min(length, room.length)) {}

  gss_buffer_desc buffer() const { return {length_, room_.data()}; }
  void clearRest() const { std::fill(rest().begin(), rest().end(), 0); }
  bool restIsClear() const {
    return std::all_of(rest().begin(), rest().end(), [](uint8_t byte) { return byte == 0; });
  }

 private:
  ByteSpan rest() const { return room_.subspan(length_); }

  ByteSpan room_;
  size_t length_;
};

int32_t layOut(IoVector& buffers, gss_buffer_desc header, gss_buffer_desc signOnly,
               std::span<const gss_buffer_desc> data, gss_buffer_desc trailer) {
  if (data.empty()) data = {&kNoData, 1};
  VTX_TRY(buffers.resize(data.size() + kBuffersBesideData));
  gss_iov_buffer_desc* next = buffers.data();
  *next++ = {GSS_IOV_BUFFER_TYPE_HEADER, header};
  *next++ = {GSS_IOV_BUFFER_TYPE_SIGN_ONLY, signOnly};
  for (const gss_buffer_desc& piece : data) *next++ = {GSS_IOV_BUFFER_TYPE_DATA, piece};
  *next = {GSS_IOV_BUFFER_TYPE_TRAILER, trailer};
  return 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

bool OXKClientAPI::context_active(gss_ctx_id_t security) {
  const Gss* gss = loadedGss();
  if (gss == nullptr || security == GSS_C_NO_CONTEXT) return false;
  OM_uint32 minor = 0;
  int open = 0;
  const OM_uint32 major = gss->inquireContext(&minor, security, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, &open);
  return major == GSS_S_COMPLETE && open != 0;
}

int32_t OXKClientAPI::gss_delete_sec_context(uint32_t* minor, gss_ctx_id_t* security,
                                             gss_buffer_t token) {
  const Gss* gss = loadedGss();
  if (gss == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  return toResult(gss->deleteSecContext(minor, security, token));
}

int32_t OXKClientAPI::getHeaderTrailerLength(gss_ctx_id_t security, uint32_t* header,
                                             uint32_t* trailer) {
  const Gss* gss = loadedGss();
  if (gss == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);
  TokenLengths rooms{};
  VTX_TRY(measureTokens(*gss, security, true, rooms));
  *header = static_cast<uint32_t>(rooms.header);
  *trailer = static_cast<uint32_t>(rooms.trailer);
  return 0;
}

int32_t OXKClientAPI::encrypt(gss_ctx_id_t security, gss_buffer_t signOnly, gss_buffer_desc* data,
                              uint32_t count, bool confidential, gss_buffer_t header,
                              gss_buffer_t trailer) {
  const Gss* gss = loadedGss();
  if (gss == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);

  TokenLengths lengths{};
  VTX_TRY(measureTokens(*gss, security, confidential, lengths));
  const Token front{*header, lengths.header};
  const Token back{*trailer, lengths.trailer};
  front.clearRest();
  back.clearRest();

  IoVector buffers;
  VTX_TRY(layOut(buffers, front.buffer(), *signOnly, {data, count}, back.buffer()));
  OM_uint32 minor = 0;
  return toResult(gss->wrapIov(&minor, security, confidential, GSS_C_QOP_DEFAULT, nullptr,
                               buffers.data(), static_cast<int>(buffers.size())));
}

int32_t OXKClientAPI::decrypt(gss_ctx_id_t security, gss_buffer_t signOnly, gss_buffer_desc* data,
                              uint32_t count, bool* confidential, gss_buffer_t header,
                              gss_buffer_t trailer) {
  const Gss* gss = loadedGss();
  if (gss == nullptr) return DSMakeError(ERR_SYSTEM_FAILURE);

  // The zeros tell the short tokens of integrity from the ciphertext that fills the rooms
  // otherwise. They only choose the lengths: the level is what GSS-API has verified.
  TokenLengths lengths{};
  VTX_TRY(measureTokens(*gss, security, false, lengths));
  const Token front{*header, lengths.header};
  const Token back{*trailer, lengths.trailer};
  const bool isShort = front.restIsClear() && back.restIsClear();

  IoVector buffers;
  VTX_TRY(layOut(buffers, isShort ? front.buffer() : *header, *signOnly, {data, count},
                 isShort ? back.buffer() : *trailer));
  OM_uint32 minor = 0;
  int sealed = 0;
  VTX_TRY(toResult(gss->unwrapIov(&minor, security, &sealed, nullptr, buffers.data(),
                                  static_cast<int>(buffers.size()))));
  setIfWanted(confidential, sealed == 1);
  return 0;
}
