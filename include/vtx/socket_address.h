#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "vtx/api.h"

/* A socket address of any family, with room for 64 bytes after the family field. */
typedef union OVP_AddrBuf_t {
  uint8_t bytes[66];
  struct sockaddr any;
  struct sockaddr_in ipv4;
  struct sockaddr_in6 ipv6;
} OVP_AddrBuf_t;
