// A bounded sprintf with directives for the directory's own types.
//
// A directive is %[flags][width][.precision][h|l|L]letter, where width and precision may be '*'.
// Every number is taken as 32 bits.
//
//   d u o x X c s %  much as in printf       e  an error code by name
//   S  a length byte and that many bytes     E  "succeeded", or "failed" and the error
//   U  UTF-16 text                           v  a verb by name
//   i n  an entry ID                         A  an event by name
//   G  a GUID*                               T  a TIMESTAMP*; with a width, as a date
//   V  a u32 count and as many TIMESTAMPs    N O  switch the encoder on and off
//   t  seconds since 1970 as local time: '#' for UTC, a width for the date too, and a precision for
//      the present time in place of an argument
//   a  a transport address of type `width` and `precision` bytes; with '+' a socket address of IP
//      protocol `width`
//   D  a dump of `width` bytes, in units of `precision` bytes
//   C  sets the colour to `width` on `precision`; '+' saves it and '-' restores it
#pragma once

#include <cstdarg>

#include "vtx/api.h"

struct SPRINTF_INFO;

// Prints one directive and takes its arguments. A width or precision that is absent is 0. A result
// other than 0 ends the run.
using SprintfHandler = int32_t (*)(int32_t letter, uint32_t width, uint32_t precision,
                                   uint32_t flags, SPRINTF_INFO* state, va_list* arguments);

// Gives the text to write in place of a byte, which it may build in `scratch`, or null to keep it.
using SprintfEncoder = const char* (*)(uint8_t byte, char* scratch, uint32_t scratchSize);

constexpr uint32_t SPRINTF_LEFT = 0x1;              // '-'
constexpr uint32_t SPRINTF_PLUS = 0x2;              // '+'
constexpr uint32_t SPRINTF_BLANK = 0x4;             // ' '
constexpr uint32_t SPRINTF_ALTERNATE = 0x8;         // '#'
constexpr uint32_t SPRINTF_ZEROS = 0x10;            // '0'
constexpr uint32_t SPRINTF_SHORT = 0x20;            // 'h'
constexpr uint32_t SPRINTF_LONG = 0x40;             // 'l'
constexpr uint32_t SPRINTF_LONG_LONG = 0x80;        // 'L'
constexpr uint32_t SPRINTF_ZERO_PRECISION = 0x100;  // the precision is given, and is 0

// The slots of a handler table.
enum : uint32_t {
  SPRINTF_SLOT_LITERAL = 0,  // receives the text as its argument and the length as its precision
  SPRINTF_SLOT_PERCENT = 1,
  SPRINTF_SLOT_LOWER_A = 2,
  SPRINTF_SLOT_UPPER_A = 28,
  SPRINTF_SLOT_ENCODER = 54,  // null, or a SprintfEncoder in the type of a handler
  SPRINTF_SLOTS = 55,
};

// The state of one run.
struct SPRINTF_INFO {
  char* out;
  uint8_t* attrOut;    // null, or receives the colour attribute of each byte
  uint32_t remaining;  // not counting the byte that is kept for the terminator
  uint8_t attrStack[8];
  uint8_t attr;
  uint8_t depth;
  const SprintfHandler* table;  // null for SPrintFFormatters
  uint32_t encode;
  uint32_t codePage;  // this and the rest say how %U converts
  uint32_t country;
  uint32_t useEscape;
  char16_t escape;
};
VTX_PIN_SIZE(SPRINTF_INFO, 48);

// These write terminated text, cut to `size` bytes, and return its length. A malformed directive
// ends the text. `attributes` may be null and is not terminated.
VTX_API int32_t DSsprintf(uint32_t size, char* buffer, const char* format, ...);
VTX_API int32_t DSsprintfWithAttr(uint32_t size, char* buffer, uint8_t* attributes,
                                  const char* format, ...);
VTX_API int32_t DSvsprintf(uint32_t size, char* buffer, uint8_t* attributes, const char* format,
                           va_list arguments);

// Goes on with a run, as a handler does for its own output. Terminates the text if `remaining`
// allows, and returns 0.
VTX_API int32_t DSsprintfWithInfo(SPRINTF_INFO* state, const char* format, ...);

// The default table. Change it only while no other thread formats, or else work on a copy.
VTX_API SprintfHandler SPrintFFormatters[SPRINTF_SLOTS];
VTX_API void GetSprintfFormatters(SprintfHandler* copy);

// Makes the table's %U write what is not ASCII as "&#233;".
VTX_API void SetUnicodeStringHandler(SprintfHandler* table);

// Set to 0, it reduces all colours to normal and bright.
VTX_API uint32_t ColorScreen;
VTX_API uint32_t DefaultAttr();
VTX_API uint32_t HighlightAttr(uint32_t foreground, uint32_t background);
