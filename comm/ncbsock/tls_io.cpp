/*
 * Carries out handshake, shutdown, sending and receiving on an OpenSSL session whose socket BIO
 * never blocks. Each operation hands its OpenSSL call to `complete`, which repeats it, waiting for
 * the socket in between, until it succeeds, fails or runs out of time. Sending first packs the
 * pieces into a record-sized buffer, while receiving reads straight into the caller's pieces. The
 * exported functions add the default deadline and turn the outcome into a result with errno.
 */
#include "comm/ncbsock/tls_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "comm/ncbsock/plain_io.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// Repeats an OpenSSL call for as long as it wants more of the socket.
template <class Call>
int complete(SSL* session, const Deadline& deadline, Call call) {
  // One SocketWait serves all attempts, so the deadline covers the operation as a whole and does
  // not start again with each wait.
  for (SocketWait wait{SSL_get_fd(session), deadline};;) {
    // Whatever the thread has left in the error queue would be taken for this call's failure.
    ERR_clear_error();
    // Lets SSL_ERROR_SYSCALL be told apart below: if errno is still 0, no socket error lies behind
    // it, and the stream counts as ended.
    errno = 0;
    const int result = call();
    // Kept at once, before a later call can change errno.
    const int socketError = errno;
    switch (SSL_get_error(session, result)) {
      case SSL_ERROR_NONE: return 0;
      // What to wait for is OpenSSL's decision, not the operation's: a write may have to read
      // first, and the other way round. A failed wait, such as ETIMEDOUT, is returned from here.
      case SSL_ERROR_WANT_READ: VTX_TRY(wait.untilReadable()); break;
      case SSL_ERROR_WANT_WRITE: VTX_TRY(wait.untilWritable()); break;
      case SSL_ERROR_ZERO_RETURN: return ECONNRESET;
      case SSL_ERROR_SYSCALL: return socketError != 0 ? socketError : ECONNRESET;
      default: return ECONNABORTED;
    }
  }
}

// Moves bytes from the cursor into `record` until either runs out.
ByteSpan gather(PieceCursor& cursor, ByteSpan record) {
  // With pieces of 10,000 and 10,000 bytes and a record of 16,384, the first call takes 10,000 +
  // 6,384 bytes and the second the remaining 3,616. The cursor keeps the place between calls.
  size_t length = 0;
  while (!cursor.done() && length < record.size()) {
    const ByteView next = bytesOf(cursor.rest().front());
    const ByteView taken = next.first(std::min(next.size(), record.size() - length));
    copyBytes(&record[length], taken);
    length += taken.size();
    cursor.advance(taken.size());
  }
  return record.first(length);
}

using ReadCall = int (*)(SSL*, void*, size_t, size_t*);

// Serves both SSL_read_ex and SSL_peek_ex, which have the same signature. A failed call counts as
// 0 bytes.
Transfer readWith(ReadCall read, SSL* session, ByteSpan buffer, const Deadline& deadline) {
  size_t bytes = 0;
  const int error = complete(session, deadline,
                             [&] { return read(session, buffer.data(), buffer.size(), &bytes); });
  return {error == 0 ? bytes : 0, error};
}

}  // namespace

int tlsHandshake(SSL* session, const Deadline& deadline) {
  return complete(session, deadline, [&] { return SSL_connect(session); });
}

// On a context with quiet shutdown, as newContext sets it, SSL_shutdown succeeds at once and
// neither sends nor awaits an alert.
int tlsShutdown(SSL* session, const Deadline& deadline) {
  return complete(session, deadline, [&] {
    // 0 is no failure here: the peer's closing alert is still to be read.
    const int result = SSL_shutdown(session);
    return result == 0 ? SSL_shutdown(session) : result;
  });
}

Transfer tlsSend(SSL* session, Pieces pieces, const Deadline& deadline) {
  std::array<uint8_t, SSL3_RT_MAX_PLAIN_LENGTH> room;
  PieceCursor cursor;
  Transfer total{.error = cursor.start(pieces)};
  while (total.error == 0 && !cursor.done()) {
    const ByteSpan record = gather(cursor, room);
    size_t written = 0;
    // OpenSSL requires an interrupted write to be repeated with the same data, so `record` must
    // stay unchanged until `complete` returns.
    total.error = complete(session, deadline, [&] {
      return SSL_write_ex(session, record.data(), record.size(), &written);
    });
    // After a failure, the total still tells how much went out in the records before it.
    total.bytes += written;
    // Clears the plain text from the stack, after a failed write as well.
    wipe(record);
  }
  if (total.error != 0) {
    trace(TAG_CONN, TraceLevel::Error,
          total.error == ECONNRESET ? "SocketWriteMessage failed : connection shutdown"
                                    : "SocketWriteMesg failed : returning -1");
  }
  return total;
}

Transfer tlsReceive(SSL* session, Pieces pieces, size_t limit, const Deadline& deadline) {
  PieceCursor cursor;
  Transfer total{.error = cursor.start(pieces, limit)};
  for (const iovec& entry : cursor.rest()) {
    const Transfer step = readWith(SSL_read_ex, session, bytesOf(entry), deadline);
    total = {total.bytes + step.bytes, step.error};
    // A short read means that nothing more is at hand, and a failed one has 0 bytes, so both
    // normally stop here.
    if (step.bytes < entry.iov_len) break;
  }
  // Running out of time after some data is a success. If 100 bytes exactly fill the first of two
  // pieces and no more come, the second read times out and the result is 100 bytes without an
  // error. Only a time-out with no data at all is reported, and it is not traced.
  if (total.error == ETIMEDOUT) return total.bytes > 0 ? Transfer{total.bytes} : total;
  if (total.error != 0) {
    trace(TAG_CONN, TraceLevel::Error,
          total.error == ECONNRESET ? "SocketReadMessage failed : connection shutdown"
                                    : "SocketReadMessage failed : returning -1.");
  }
  return total;
}

// The bytes stay in the session, and the next tlsReceive gets them again.
Transfer tlsPeek(SSL* session, ByteSpan buffer, const Deadline& deadline) {
  return readWith(SSL_peek_ex, session, buffer, deadline);
}

}  // namespace vtx

using namespace vtx;

// Has to follow the OpenSSL call directly and on the same thread, since SSL_get_error also looks
// at the thread's error queue. Unlike in `complete`, the end of the session is ECONNABORTED here.
int32_t HandleSSLStatus(SSL* session, int result) {
  const int status = SSL_get_error(session, result);
  if (status == SSL_ERROR_NONE) return 0;
  return status == SSL_ERROR_WANT_READ || status == SSL_ERROR_WANT_WRITE ? EAGAIN : ECONNABORTED;
}

int32_t CTLSShutdown(SSL* session) {
  if (session == nullptr) return resultWithErrno(EINVAL);
  const int error = tlsShutdown(session, defaultIoDeadline());
  SSL_free(session);
  return resultWithErrno(error);
}

int32_t SocketWriteMessage(SSL* session, const msghdr* message, uint32_t* sent) {
  return resultWithErrno(tlsSend(session, piecesOf(*message), defaultIoDeadline()), sent);
}

int32_t SocketReadMessage(SSL* session, const msghdr* message, uint32_t* received, int32_t limit) {
  return resultWithErrno(
      tlsReceive(session, piecesOf(*message), receiveLimit(limit), defaultIoDeadline()), received);
}

char* BuildTLSErrorStack(char* text) {
  text[0] = '\0';
  const char* data = nullptr;
  int flags = 0;
  // Each call removes the oldest error, and 0 means that the queue is empty.
  while (const unsigned long error = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    std::array<char, 256> reason;
    ERR_error_string_n(error, reason.data(), reason.size());
    const bool hasText = (flags & ERR_TXT_STRING) != 0 && data[0] != '\0';
    const size_t length = std::strlen(text);
    // snprintf cuts off what does not fit. Once the text has 1,023 characters, just the terminator
    // is written, but the loop goes on and still empties the queue.
    std::snprintf(text + length, kTlsErrorTextSize - length, "\n\t%s%s%s", reason.data(),
                  hasText ? " - " : "", hasText ? data : "");
  }
  return text;
}
