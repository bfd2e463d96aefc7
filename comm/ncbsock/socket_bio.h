// How a session reaches its socket. Unlike OpenSSL's own socket BIO this one never blocks, so
// that deadlines hold on a blocking socket, and never raises SIGPIPE in the host's process.
#pragma once

#include <openssl/bio.h>

namespace vtx {

// Null when memory has run out. The method outlives the BIOs made with it.
BIO_METHOD* newSocketBioMethod();

// Freeing the BIO leaves the socket open.
BIO* newSocketBio(const BIO_METHOD* method, int socket);

}  // namespace vtx
