/* Asking the connected server about itself. No login is needed. */
#pragma once

#include "vtx/types.h"

/* The fields of a ping, with the type that each has in a record. Where only the server gives a
 * field its meaning it is named by its kind and place. One that the server leaves out is 0 or NULL
 * unless noted. */
#define PING_RETURNED_FIELDS 0x1u /* uint32_t: the fields that the server sent */
#define PING_NUMBER_1 0x2u        /* uint32_t */
#define PING_BUILD 0x4u           /* uint32_t: the server's build number */
#define PING_NUMBER_2 0x8u        /* uint32_t */
#define PING_NUMBER_3 0x10u       /* uint32_t */
#define PING_NUMBER_4 0x20u       /* uint32_t */
#define PING_TRIPLE_1 0x40u       /* uint32_t[3] */
#define PING_NUMBER_5 0x100u      /* uint32_t */
#define PING_NUMBER_6 0x200u      /* uint32_t */
#define PING_TRIPLE_2 0x400u      /* uint32_t[3], else all bits set */
#define PING_NUMBER_7 0x800u      /* uint32_t, else all bits set */
#define PING_TREE_NAME_8 0x10000u /* char*: the tree name as advertised, else "" */
#define PING_TREE_NAME 0x20000u   /* void*: the tree name in the context's form */
#define PING_STRING_1 0x40000u    /* void*, like the next two: a string in the context's form */
#define PING_STRING_2 0x80000u
#define PING_STRING_3 0x100000u

/* Asks for the fields whose outputs are not NULL. Each tree name takes up to 33 characters with its
 * terminator. ERR_DS_LOCKED when the server has no tree name to give. */
VTX_API int32_t DDCPing(ContextHandle context, uint32_t* build, uint32_t* number1, char* treeName8,
                        uint32_t* number2, char16_t* treeName);

/* Fills `buffer` with the PING_ fields of `mask`, laid out as a struct of them in the order above.
 * The strings go to the end of the buffer. ERR_INSUFFICIENT_BUFFER when the two meet. */
VTX_API int32_t DDCPingEx(ContextHandle context, uint32_t mask, uint32_t size, void* buffer);
