/* Transport addresses: where a server can be reached. */
#pragma once

#include "vtx/api.h"

/* One of the TRANSPORT_ codes. It decides what the bytes of an address mean. */
typedef uint32_t TransportType;

enum {
  TRANSPORT_IPX = 0,   /* network (4 bytes), node (6), socket (2) */
  TRANSPORT_IP = 1,    /* an IPv4 address */
  TRANSPORT_UDP = 8,   /* a big-endian port, then an IPv4 address */
  TRANSPORT_TCP = 9,   /* likewise */
  TRANSPORT_UDP6 = 10, /* a big-endian port, then an IPv6 address */
  TRANSPORT_TCP6 = 11, /* likewise */
  TRANSPORT_NAME = 12, /* text; also marks a connection that has no socket */
  TRANSPORT_URL = 13,  /* a terminated UTF-16 URL */
  TRANSPORT_DNS = 14,  /* the DNS name of a service */
  TRANSPORT_ALL = 15,  /* in the transport-parameter calls: every type */
};

/* Address lengths in bytes. */
enum {
  ADDRESS_SIZE_IP = 4,
  ADDRESS_SIZE_IPX = 12,
  ADDRESS_SIZE_PORT_IPV4 = 6,
  ADDRESS_SIZE_PORT_IPV6 = 18,
};

/* Where a directory server listens unless told otherwise. */
enum { VTX_DEFAULT_PORT = 524 };

/* One address. A buffer of these holds the records at its front and their bytes at its back. */
typedef struct NCADDRESS {
  TransportType type;
  uint32_t reserved;
  uint32_t tag; /* the cost of reaching the address, where that is known */
  uint32_t length;
  uint8_t* data;
} NCADDRESS;
VTX_PIN_SIZE(NCADDRESS, 20);

/* The addresses of one server, as one block of bytes that is the same in memory and on the wire:
 * a u32 count, then for each address padding to a multiple of 4 from the start of the block, a
 * u32 TransportType, a u32 length and that many bytes. It needs no alignment. */
typedef struct Referral Referral;

/* The bytes from the start of a referral to the end of its last address; 0 for NULL. */
VTX_API uint32_t SizeOfReferral(const Referral* referral);

/* Appends an address. `*referral` is NULL or a block that the caller owns and frees with DMFree;
 * it may move. On ERR_INSUFFICIENT_MEMORY the referral stays as it was. */
VTX_API int32_t AddAddressToReferral(Referral** referral, TransportType type, uint32_t length,
                                     const void* address);

/* Appends those addresses of `other` (which may be NULL) that the referral lacks. After an error
 * the ones appended so far stay. */
VTX_API int32_t AddReferralToReferral(Referral** referral, const Referral* other);

/* Finds the first address whose type is among `types`. `*address` points into the referral.
 * Returns ERR_INVALID_TRANSPORT when there is none. */
VTX_API int32_t WGetAddressFromReferral(const Referral* referral, uint32_t typeCount,
                                        const TransportType* types, TransportType* type,
                                        uint32_t* length, const uint8_t** address);

/* 1 when the referral holds exactly this address, else 0. */
VTX_API int32_t AddressIsInReferral(TransportType type, uint32_t length, const void* address,
                                    const Referral* referral);

/* 1 when both hold the same addresses, in any order, else 0. */
VTX_API int32_t SameReferral(const Referral* first, const Referral* second);
