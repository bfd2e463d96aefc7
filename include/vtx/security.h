/* What the certificate of a server is checked against when a connection switches to TLS. */
#pragma once

#include "vtx/api.h"

/* The kinds of security information, and what the pointer that goes with each points to. */
enum {
  SECURITY_INFO_NONE = 0,   /* nothing: the session is encrypted, but its peer is NOT verified */
  SECURITY_INFO_NAMES = 1,  /* a ConnSecurityInfo */
  SECURITY_INFO_CA_FILE = 2 /* the 8-bit path of a PEM file of trusted CA certificates */
};

/* The cache file that is used when a ConnSecurityInfo names none, in the working folder. */
#define VTX_DEFAULT_CERTIFICATE_CACHE "wrqscert.cache.pem"

/* Selects, from a certificate cache file (see docs/tls.md), the certificates to trust for one
 * server. Every field is terminated text. */
typedef struct ConnSecurityInfo {
  char16_t certificateName[1025];
  char16_t serverDN[3107];
  char16_t treeName[33];
  char cacheFile[1026]; /* empty for VTX_DEFAULT_CERTIFICATE_CACHE */
} ConnSecurityInfo;
VTX_PIN_SIZE(ConnSecurityInfo, 9356);
