/* Driving an iterator that the server keeps over the results of a search. Commands are collected in
 * a batch and sent together, and each gets a result with its own code. What most of them do is the
 * server's; such a command is named for what it carries, or else by its code. */
#pragma once

#include "vtx/search.h"

/* The commands, with the fields of the DCIter that each sends and, after the arrow, those that its
 * result sets beside `code` and `status`. */
enum {
  ITER_COMMAND_1 = 1,
  ITER_COMMAND_2 = 2,   /* -> result1 */
  ITER_COMMAND_3 = 3,   /* argument2, argument3, argument4 -> count */
  ITER_GET_TOKEN = 4,   /* -> token */
  ITER_ENTRIES_1 = 5,   /* -> entries, count */
  ITER_RELEASE = 6,     /* its result frees the command buffer */
  ITER_SEND = 7,        /* ends the batch and sends it; its result has no status */
  ITER_ENTRIES_2 = 8,   /* argument2 -> entries, count */
  ITER_COMMAND_9 = 9,   /* -> result3 */
  ITER_ENTRIES_3 = 10,  /* argument2 -> entries, count */
  ITER_ENTRIES_4 = 11,  /* argument2, argument5 -> entries, count */
  ITER_ENTRIES_5 = 12,  /* argument2, argument5 -> entries, count */
  ITER_COMMAND_13 = 13, /* argument6, argument2 */
  ITER_COMMAND_14 = 14, /* argument1 */
  ITER_KEYS = 15,       /* keyCount, keys -> result5 */
  ITER_EXPRESSION = 16, /* the expression of `filter` */
  ITER_COMMAND_17 = 17, /* argument2, argument7 -> result2 */
  ITER_TEXT_1 = 18,     /* argument5 as an ITER_KEY_ kind, attribute, text */
  ITER_COMMAND_19 = 19, /* -> result6 */
  ITER_COMMAND_20 = 20, /* -> result6 */
  ITER_COMMAND_21 = 21, /* -> result5 */
  ITER_COMMAND_22 = 22, /* -> result4 */
  ITER_COMMAND_23 = 23, /* -> result6 */
  ITER_COMMAND_24 = 24, /* -> result6 */
  ITER_TEXT_2 = 25,     /* as ITER_TEXT_1 */
  ITER_COMMAND_26 = 26, /* its result has no status */
  ITER_COMMAND_27 = 27, /* argument2, argument3, argument4 -> count */
};

/* The kinds of key that the library knows; any other goes to the server as it is. */
enum {
  ITER_KEY_ATTRIBUTE = 0, /* the only one with which an attribute's name is sent */
  ITER_KEY_RDN = 16,      /* DCIter.text is an RDN, not a string */
};

typedef struct DCIterKey {
  uint32_t kind;
  const void* attribute;
} DCIterKey;
VTX_PIN_SIZE(DCIterKey, 8);

/* Start with a zeroed one and set `context`. */
typedef struct DCIter {
  /* The batch, which is the library's to write. Unless an error or ITER_RELEASE has left `commands`
   * NULL, free it with DMFree in the end. */
  uint8_t* commands;
  uint8_t* commandsEnd;
  uint32_t blockCount;

  uint32_t token; /* goes into every request */
  ContextHandle context;

  /* Read when a command is added. */
  uint32_t argument1;
  uint32_t argument2;
  uint32_t argument3;
  uint32_t argument4;
  uint32_t argument5;
  uint32_t argument6;
  /* Also read for every request, but for its number, resolve flags and expression. May be NULL. */
  const DCSearchFilter* filter;
  uint32_t argument7;
  const void* attribute;
  const void* text;
  uint32_t keyCount;
  const DCIterKey* keys;

  /* Set by results. */
  uint32_t code;
  int32_t status;
  uint32_t result1;
  uint32_t count;
  uint32_t result2;
  uint32_t result3;
  uint32_t result4;
  uint32_t result5;
  uint32_t result6;
} DCIter;
VTX_PIN_SIZE(DCIter, 104);

/* Called after each result. What it returns is ignored. */
typedef int32_t (*DCIterCallback)(DCIter* iterator, void* user);

/* Adds a command to the batch. ITER_SEND then sends the batch for the context's current entry,
 * delivers the results and starts a new batch; entries come as from DDCSearchToCB, and `onEntry`
 * and `onValue` may be NULL.
 *
 * A command of 0, a `size` of 0 and a NULL `iterator` or `onResult` are ERR_INVALID_PARAMETER and
 * change nothing. Every other error frees the batch: ERR_INVALID_PARAMETER for an unknown command
 * or result, ERR_INSUFFICIENT_BUFFER for a batch that exceeds `size` by some 500 bytes, and those
 * of a search. */
VTX_API int32_t DDCIteratorToCB(uint32_t command, DCIter* iterator, uint32_t size,
                                DCIterCallback onResult, DCEntryCallback onEntry,
                                DCValueCallback onValue, void* user);
