// The TLS-material layer: it readies OpenSSL and finds the certificates to trust for a server.
#pragma once

#include <openssl/types.h>

// 1 when OpenSSL is ready for use.
int SSL_library_init_ex();
void SSL_load_error_strings_ex();

// These leave OpenSSL as it is. The host may be using it too, it cannot be started again once it
// was stopped, and it frees its own memory when the process ends.
void SSL_free_error_strings();
void SSL_library_cleanup();

// Makes `context` trust the certificates that the cache file lists under these three names (see
// docs/tls.md). 0 when there is none or the file cannot be read. No flags are defined.
int SSL_CTX_use_KMO(SSL_CTX* context, const char16_t* certificateName, const char16_t* serverDN,
                    const char16_t* treeName, const char* cacheFile, unsigned flags);
