#include "platform/rutel/rutel.h"

#include <openssl/ssl.h>

int SSL_library_init_ex() { return OPENSSL_init_ssl(0, nullptr); }

void SSL_load_error_strings_ex() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

void SSL_free_error_strings() {}
void SSL_library_cleanup() {}
