/* What a server knows about an entry besides its attributes. Lists, searches and iterators deliver
 * the same records. */
#pragma once

#include "vtx/types.h"

/* The fields of an entry-information record, with the type that each has there. A mask of these
 * selects a record that is laid out as a struct of its fields in this order; for
 * ENTRY_FLAGS | ENTRY_RDN that is struct { uint32_t flags; void* rdn; }. Names are in the context's
 * form and lie in the same buffer as the record. Where only the server gives a field its meaning it
 * is named by its kind and place. */
#define ENTRY_RETURNED_FIELDS 0x1u /* uint32_t: the fields that the server sent */
#define ENTRY_NUMBER_1 0x2u        /* uint32_t */
#define ENTRY_FLAGS 0x4u           /* uint32_t */
#define ENTRY_NUMBER_2 0x8u        /* uint32_t */
#define ENTRY_NUMBER_3 0x10u       /* uint32_t */
#define ENTRY_TIME_STAMP_1 0x20u   /* TIMESTAMP */
#define ENTRY_TIME_STAMP_2 0x40u   /* TIMESTAMP */
#define ENTRY_NUMBER_4 0x80u       /* uint32_t */
#define ENTRY_NUMBER_5 0x100u      /* uint32_t */
#define ENTRY_NUMBER_6 0x200u      /* uint32_t */
#define ENTRY_NUMBER_7 0x400u      /* uint32_t */
#define ENTRY_CLASS_1 0x800u       /* void*: a class name */
#define ENTRY_RDN 0x1000u          /* void*: the entry's RDN */
#define ENTRY_DN 0x2000u           /* void*: the entry's DN */
#define ENTRY_OTHER_DN_1 0x4000u   /* void*: a DN */
#define ENTRY_OTHER_DN_2 0x8000u   /* void*: a DN */
#define ENTRY_NUMBER_8 0x10000u    /* uint32_t */
#define ENTRY_CLASS_2 0x20000u     /* void*: a class name */

/* A server may leave these out, and can say so only if the mask has ENTRY_RETURNED_FIELDS. */
#define ENTRY_OPTIONAL_NUMBER_1 0x40000u   /* uint32_t, else all bits set */
#define ENTRY_OPTIONAL_NUMBER_2 0x80000u   /* uint32_t, else all bits set */
#define ENTRY_OPTIONAL_DN_1 0x100000u      /* void*: a DN, else the tree's */
#define ENTRY_OPTIONAL_DN_2 0x200000u      /* void*: a DN, else the tree's */
#define ENTRY_OPTIONAL_NUMBER_3 0x400000u  /* uint32_t, else all bits set */
#define ENTRY_OPTIONAL_NUMBER_4 0x800000u  /* uint32_t, else all bits set */
#define ENTRY_OPTIONAL_NUMBER_5 0x1000000u /* uint32_t, else all bits set */
#define ENTRY_OPTIONAL_NUMBER_6 0x2000000u /* uint32_t, else 0 */

/* Fills `buffer` with the record of the current entry at its start and the names at its end.
 * ERR_INSUFFICIENT_BUFFER when the two meet; ERR_INVALID_RESPONSE for a malformed reply. */
VTX_API int32_t DDCGetEntryInfo(ContextHandle context, uint32_t mask, uint32_t size, void* buffer);
