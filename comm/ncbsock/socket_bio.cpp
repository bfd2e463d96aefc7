/*
 * Supplies OpenSSL with a BIO that reads and writes one socket through recv and send, with
 * MSG_DONTWAIT on each call. When the socket isn't ready, the retry flags say so, and the loop in
 * tls_io.cpp waits and calls again. The socket number is kept in the BIO's data pointer itself, so
 * there is nothing to allocate or free for it.
 */
#include "comm/ncbsock/socket_bio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "dsutil/output.h"

namespace vtx {
namespace {

int socketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

// `direction` is BIO_FLAGS_READ or BIO_FLAGS_WRITE.
int report(BIO* bio, int direction, ssize_t result) {
  // Flags left from an earlier call would make a later hard error look like one to retry.
  BIO_clear_retry_flags(bio);
  if (result < 0 && (errno == EAGAIN || errno == EINTR))
    BIO_set_flags(bio, direction | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(result);
}

int readSocket(BIO* bio, char* data, int size) {
  return report(bio, BIO_FLAGS_READ, recv(socketOf(bio), data, size, MSG_DONTWAIT));
}

int writeSocket(BIO* bio, const char* data, int size) {
  return report(bio, BIO_FLAGS_WRITE, send(socketOf(bio), data, size, MSG_DONTWAIT | MSG_NOSIGNAL));
}

long control(BIO* bio, int command, long /*number*/, void* pointer) {
  // A flush succeeds because nothing is buffered here; other commands answer 0.
  if (command != BIO_C_GET_FD) return command == BIO_CTRL_FLUSH;
  setIfWanted(static_cast<int*>(pointer), socketOf(bio));
  return socketOf(bio);
}

}  // namespace

BIO_METHOD* newSocketBioMethod() {
  // SSL_get_fd finds this BIO by its BIO_TYPE_DESCRIPTOR bit and then sends it BIO_C_GET_FD.
  BIO_METHOD* method = BIO_meth_new(BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "WRQ socket");
  if (method == nullptr) return nullptr;
  BIO_meth_set_read(method, readSocket);
  BIO_meth_set_write(method, writeSocket);
  BIO_meth_set_ctrl(method, control);
  return method;
}

BIO* newSocketBio(const BIO_METHOD* method, int socket) {
  BIO* bio = BIO_new(method);
  if (bio == nullptr) return nullptr;
  BIO_set_data(bio, reinterpret_cast<void*>(intptr_t{socket}));
  BIO_set_init(bio, 1);
  return bio;
}

}  // namespace vtx
