/* Search expressions: trees that a server evaluates against each entry. What an operator or an item
 * type means is the server's, so they are named for what they carry and numbered in order. */
#pragma once

#include "vtx/values.h"

/* The operators, with what DCSearchExp.operand points to for each. */
enum {
  SEARCH_ITEM = 0,              /* a DCVALUE whose type is an ITEM_ type */
  SEARCH_TERMS_1 = 1,           /* DCSearchSubExp; with no terms, what a NULL filter sends */
  SEARCH_TERMS_2 = 2,           /* DCSearchSubExp */
  SEARCH_ONE_TERM = 3,          /* DCSearchSubExp of exactly one term */
  SEARCH_EXTENSIBLE_MATCH = 52, /* DCExtensibleMatch */
};

/* The item types, by the parts of the DCVALUE that are sent. */
enum {
  /* The attribute and the value. */
  ITEM_ATTRIBUTE_VALUE_1 = 7,
  ITEM_ATTRIBUTE_VALUE_2 = 8,
  ITEM_ATTRIBUTE_VALUE_3 = 9,
  ITEM_ATTRIBUTE_VALUE_4 = 10,
  ITEM_ATTRIBUTE_VALUE_5 = 19,
  ITEM_ATTRIBUTE_VALUE_6 = 27,
  ITEM_ATTRIBUTE_VALUE_7 = 28,
  ITEM_ATTRIBUTE_VALUE_8 = 35,
  ITEM_ATTRIBUTE_VALUE_9 = 36,
  ITEM_ATTRIBUTE_VALUE_10 = 37,
  ITEM_ATTRIBUTE_VALUE_11 = 38,
  ITEM_ATTRIBUTE_VALUE_12 = 39,
  ITEM_ATTRIBUTE_VALUE_13 = 46,
  ITEM_ATTRIBUTE_VALUE_14 = 47,
  ITEM_ATTRIBUTE_VALUE_15 = 48,
  ITEM_ATTRIBUTE_VALUE_16 = 49,
  ITEM_ATTRIBUTE_VALUE_17 = 50,
  ITEM_ATTRIBUTE_VALUE_18 = 51,

  /* The attribute alone. */
  ITEM_ATTRIBUTE = 15,

  /* The value alone, which is an RDN. */
  ITEM_RDN = 16,

  /* The value alone. */
  ITEM_VALUE_1 = 17,
  ITEM_VALUE_2 = 23,
  ITEM_VALUE_3 = 24,
  ITEM_VALUE_4 = 25,
  ITEM_VALUE_5 = 26,
  ITEM_VALUE_6 = 29,
  ITEM_VALUE_7 = 53,
  ITEM_VALUE_8 = 54,
  ITEM_VALUE_9 = 55,
  ITEM_VALUE_10 = 56,
  ITEM_VALUE_11 = 57,
  ITEM_VALUE_12 = 58,

  /* The value, a time stamp, under the attribute "Partition Creation Time". */
  ITEM_TIME_1 = 18,
  ITEM_TIME_2 = 30,
  ITEM_TIME_3 = 31,
  ITEM_TIME_4 = 32,
  ITEM_TIME_5 = 33,
  ITEM_TIME_6 = 34,
  ITEM_TIME_7 = 40,
  ITEM_TIME_8 = 41,
  ITEM_TIME_9 = 42,
  ITEM_TIME_10 = 43,
  ITEM_TIME_11 = 44,
  ITEM_TIME_12 = 45,
};

/* The caller's own mark on ITEM_TIME_1 or ITEM_ATTRIBUTE_VALUE_5. It is not sent. */
#define ITEM_MARK 0x10000000u

typedef struct DCSearchExp {
  uint32_t op; /* SEARCH_ */
  const void* operand;
} DCSearchExp;
VTX_PIN_SIZE(DCSearchExp, 8);

/* A list of terms, which is as long as its count says. VTX_SEARCH_TERMS is the type of one with
 * room for more than one:
 *
 *   const VTX_SEARCH_TERMS(2) both = {2, {&first, &second}};
 *   const DCSearchExp expression = {SEARCH_TERMS_2, &both}; */
#define VTX_SEARCH_TERMS(room)      \
  struct {                          \
    uint32_t count;                 \
    const DCSearchExp* terms[room]; \
  }
typedef VTX_SEARCH_TERMS(1) DCSearchSubExp;
VTX_PIN_SIZE(DCSearchSubExp, 8);

typedef struct DCExtensibleMatch {
  const DCVALUE* item; /* its attribute and its value are sent */
  const void* rule;
  uint32_t ruleLength;
  uint32_t option; /* on or off; only the server gives it a meaning */
} DCExtensibleMatch;
VTX_PIN_SIZE(DCExtensibleMatch, 16);

/* Writes an expression at `*cursor`, up to `limit`, and moves the cursor on. An unknown operator or
 * item type is ERR_NOT_IMPLEMENTED, and a missing node or operand ERR_INVALID_PARAMETER. */
VTX_API int32_t DDCWPutSearchExp(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                                 const uint8_t* limit, const DCSearchExp* expression);

/* Reads an expression into a tree that the caller frees with DDCWFreeSearchExp; NULL after an
 * error. It asks the context's server for the syntaxes of the attributes. Errors to expect:
 *
 *   ERR_INVALID_REQUEST      the bytes are malformed, or nested more than VTX_MAX_SEARCH_DEPTH deep
 *   ERR_SYNTAX_VIOLATION     a list has no terms
 *   ERR_NOT_IMPLEMENTED      an operator is unknown
 *   ERR_CANNOT_DECODE        a syntax or an item type cannot be decoded. The types that can are
 *                            ITEM_ATTRIBUTE_VALUE_1 to 4 and 6, ITEM_ATTRIBUTE and every
 * ITEM_TIME_. ERR_INSUFFICIENT_BUFFER  memory has run out, or an attribute's name is too long */
enum { VTX_MAX_SEARCH_DEPTH = 256 };
VTX_API int32_t DDCWGetSearchExp(ContextHandle context, const uint8_t** cursor,
                                 const uint8_t* limit, DCSearchExp** expression);

/* Only for a tree from DDCWGetSearchExp, or NULL. Returns 0. */
VTX_API int32_t DDCWFreeSearchExp(DCSearchExp* expression);
