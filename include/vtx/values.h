/* Attribute values. The schema gives each attribute a syntax, which decides the form of its values.
 * A `void*` string or name is terminated text in the context's form. */
#pragma once

#include "vtx/address.h"
#include "vtx/types.h"

/* The syntaxes, with what DCVALUE.value points to for each. Those that share a form differ only in
 * what the server makes of them, and are numbered in order. */
enum {
  SYNTAX_BYTES_1 = 0,          /* DCVALUE.length bytes */
  SYNTAX_DN = 1,               /* a DN */
  SYNTAX_STRING_1 = 2,         /* a string */
  SYNTAX_STRING_2 = 3,         /* a string; the syntax in which an RDN travels as a value */
  SYNTAX_STRING_3 = 4,         /* a string */
  SYNTAX_STRING_4 = 5,         /* a string */
  SYNTAX_STRING_LIST_1 = 6,    /* DCStringList */
  SYNTAX_BOOLEAN = 7,          /* uint32_t, 0 or 1 */
  SYNTAX_NUMBER_1 = 8,         /* uint32_t */
  SYNTAX_BYTES_2 = 9,          /* DCVALUE.length bytes */
  SYNTAX_STRING_5 = 10,        /* a string */
  SYNTAX_FAX_NUMBER = 11,      /* DCFaxNumber */
  SYNTAX_NET_ADDRESS = 12,     /* DCNetAddress */
  SYNTAX_OCTET_LIST = 13,      /* DCOctetList */
  SYNTAX_EMAIL = 14,           /* DCEmail */
  SYNTAX_PATH = 15,            /* DCPath */
  SYNTAX_REPLICA_POINTER = 16, /* DCReplicaPointer */
  SYNTAX_ACL = 17,             /* DCACL */
  SYNTAX_STRING_LIST_2 = 18,   /* DCStringList */
  SYNTAX_TIME_STAMP = 19,      /* TIMESTAMP */
  SYNTAX_CLASS_NAME = 20,      /* a class name */
  SYNTAX_NO_DATA = 21,         /* nothing */
  SYNTAX_NUMBER_2 = 22,        /* uint32_t */
  SYNTAX_BACK_LINK_1 = 23,     /* DCBackLink */
  SYNTAX_NUMBER_3 = 24,        /* uint32_t */
  SYNTAX_TYPED_NAME = 25,      /* DCTypedName */
  SYNTAX_BACK_LINK_2 = 26,     /* DCBackLink */
  SYNTAX_NUMBER_4 = 27,        /* uint32_t */
};

/* DCVALUE.type in a list of changes. Any other type goes to the server as it is, with its value. */
enum {
  CHANGE_REMOVE_ATTRIBUTE = 1, /* takes no value */
  CHANGE_ADD_VALUE = 2,
  CHANGE_REMOVE_VALUE = 3,
  CHANGE_OVERWRITE_VALUE = 5,
  CHANGE_CLEAR_ATTRIBUTE = 6, /* takes no value */
};

/* In DCVALUE.flags; the other bits are the server's. Reads pass over a value that lacks it, unless
 * the context has CTX_LIST_READ_OPTION. */
#define VALUE_SHOWN 0x4u

/* One value of one attribute. It owns nothing that it points to. */
typedef struct DCVALUE {
  uint32_t type;   /* a CHANGE_ type, or the item type in a search expression; 0 in a result */
  uint32_t syntax; /* SYNTAX_ */
  uint32_t flags;
  /* In a result, the bytes that the value takes, with all that it points to and any padding between
   * those parts. The caller has to set it only for SYNTAX_BYTES_1 and SYNTAX_BYTES_2. */
  uint32_t length;
  const void* attribute; /* its name */
  TIMESTAMP timeStamp;
  const void* value; /* NULL for an empty value */
} DCVALUE;
VTX_PIN_SIZE(DCVALUE, 32);

/* The compound values. The schema gives their plain numbers a meaning; the library passes them
 * through. */

typedef struct DCStringList {
  uint32_t count;
  const void* const* strings;
} DCStringList;
VTX_PIN_SIZE(DCStringList, 8);

typedef struct DCFaxNumber {
  const void* string;
  uint32_t number;
  uint32_t length;
  const void* data;
} DCFaxNumber;
VTX_PIN_SIZE(DCFaxNumber, 16);

/* The `length` bytes of the address follow the record directly. */
typedef struct DCNetAddress {
  TransportType type;
  uint32_t length;
} DCNetAddress;
VTX_PIN_SIZE(DCNetAddress, 8);

typedef struct DCOctets {
  uint32_t length;
  const void* data;
} DCOctets;
VTX_PIN_SIZE(DCOctets, 8);

typedef struct DCOctetList {
  uint32_t count;
  const DCOctets* items;
} DCOctetList;
VTX_PIN_SIZE(DCOctetList, 8);

typedef struct DCEmail {
  uint32_t number;
  const void* string;
} DCEmail;
VTX_PIN_SIZE(DCEmail, 8);

typedef struct DCPath {
  uint32_t number;
  const void* dn;
  const void* string;
} DCPath;
VTX_PIN_SIZE(DCPath, 12);

typedef struct DCReplicaPointer {
  const void* dn;
  uint32_t first;
  uint32_t second;
  uint32_t extra; /* only where a filter asks for extended replica pointers; else 0 */
  const Referral* referral;
} DCReplicaPointer;
VTX_PIN_SIZE(DCReplicaPointer, 20);

/* What a subject may do with an attribute. */
typedef struct DCACL {
  uint32_t privileges;
  const void* attribute; /* NULL for none */
  const void* subject;   /* a DN */
} DCACL;
VTX_PIN_SIZE(DCACL, 12);

typedef struct DCBackLink {
  uint32_t number;
  const void* dn;
} DCBackLink;
VTX_PIN_SIZE(DCBackLink, 8);

typedef struct DCTypedName {
  uint32_t first;
  uint32_t second;
  const void* dn;
} DCTypedName;
VTX_PIN_SIZE(DCTypedName, 12);
