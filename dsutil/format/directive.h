// What the formatter's own handlers work with.
#pragma once

#include <string_view>

#include "dsutil/bits.h"
#include "dsutil/format/format.h"

namespace vtx {

// One directive of a format, with its arguments and the output that it goes to. Whatever does not
// fit there is dropped.
struct Directive {
  int32_t letter;
  uint32_t width;
  uint32_t precision;
  uint32_t flags;
  SPRINTF_INFO& state;
  va_list* arguments;

  bool has(uint32_t flag) const { return hasAny(flags, flag); }
  bool hasPrecision() const { return precision != 0 || has(SPRINTF_ZERO_PRECISION); }

  template <class T>
  T take() const {
    return va_arg(*arguments, T);
  }

  void put(std::string_view text) const;
  void repeat(char byte, uint32_t count) const;
  // Through the encoder, if there is one and it is switched on.
  void putEncoded(std::string_view text) const;

  // Formats with the handlers of this run.
  template <class... Arguments>
  int32_t print(const char* format, Arguments... values) const {
    return DSsprintfWithInfo(&state, format, values...);
  }
};

// Text and numbers.
int32_t printString(const Directive& directive);
int32_t printCountedString(const Directive& directive);
int32_t printUnicode(const Directive& directive);
int32_t printUnicodeAsReferences(const Directive& directive);
int32_t printCharacter(const Directive& directive);
int32_t printNumber(const Directive& directive);
int32_t printDump(const Directive& directive);

// The directory's types.
int32_t printError(const Directive& directive);
int32_t printOutcome(const Directive& directive);
int32_t printVerb(const Directive& directive);
int32_t printEvent(const Directive& directive);
int32_t printEntryID(const Directive& directive);
int32_t printGUID(const Directive& directive);
int32_t printTime(const Directive& directive);
int32_t printTimeStamp(const Directive& directive);
int32_t printTimeVector(const Directive& directive);
int32_t printAddress(const Directive& directive);

}  // namespace vtx
