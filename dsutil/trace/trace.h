// Diagnostic output. Formats are those of DSsprintf, not of printf.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <type_traits>

#include "vtx/api.h"

// Each writes one line if tracing is on and the tag is selected; the Ex forms also test the level.
// They return ERR_INVALID_PARAMETER for an unknown tag while tracing is on.
VTX_API int32_t DBTrace(uint32_t tag, const char* format, ...);
VTX_API int32_t DBTraceEx(uint32_t tag, uint32_t level, const char* format, ...);
VTX_API int32_t DDSVTrace(uint32_t tag, const char* format, va_list arguments);
VTX_API int32_t DDSVTraceEx(uint32_t tag, uint32_t level, const char* format, va_list arguments);

// The component that a line comes from, named as DCLIENTDEBUGTAGS names it.
enum TraceTag : uint32_t {
  TAG_AUTH = 26,
  TAG_BLNK = 27,
  TAG_COLL = 29,
  TAG_AREQ = 30,
  TAG_BEMU = 31,
  TAG_FRAG = 32,
  TAG_INIT = 33,
  TAG_INSP = 34,
  TAG_JNTR = 35,
  TAG_LMBR = 36,
  TAG_LOCK = 37,
  TAG_MOVE = 38,
  TAG_BASE = 39,
  TAG_MISC = 40,
  TAG_PART = 41,
  TAG_RECM = 42,
  TAG_RSLV = 44,
  TAG_SAPM = 45,
  TAG_SCMA = 46,
  TAG_SKLK = 47,
  TAG_STRM = 48,
  TAG_SYNC = 49,
  TAG_THRD = 50,
  TAG_TVEC = 51,
  TAG_VCLN = 52,
  TAG_WRQE = 166,
  TAG_AUMN = 175,
  TAG_AUNC = 176,
  TAG_AUSK = 177,
  TAG_LDAP = 179,
  TAG_LOST = 183,
  TAG_CHNG = 184,
  TAG_PURG = 186,
  TAG_HEX_DUMP = 189,
  TAG_LNKM = 190,
  TAG_DRLK = 198,
  TAG_ALLOC = 202,
  TAG_OBIT = 207,
  TAG_SYND = 209,
  TAG_CONN = 210,
  TAG_VLTX = 214,
  TAG_DVRS = 217,
  TAG_VGIL = 218,
  TAG_DNS = 220,
  TAG_SCMD = 225,
  TAG_SSL = 229,
  TAG_PKI = 230,
  TAG_HTTP = 231,
  TAG_DEBUG = 232,
  TAG_ZAVO = 233,
  TAG_KVLT = 234,
  TAG_KIRU = 235,
  TAG_BLKD = 236,
  TAG_DRLD = 237,
  TAG_BPR = 238,
  TAG_SRCH = 239,
  TAG_SRDT = 240,
  TAG_RCT = 271,
};

namespace vtx {

// A line is written when its level is at most the one chosen with DCLIENTDEBUGLEVEL.
enum class TraceLevel : uint32_t {
  Fatal = 0x1000000,
  Warning = 0x2000000,
  Error = 0x3000000,
  Info = 0x4000000,
  Detail = 0x5000000,
};

enum class TraceMode : uint32_t { Off, StandardError, Syslog, File };

extern std::atomic<TraceMode> traceMode;

inline bool tracing() { return traceMode.load(std::memory_order_relaxed) != TraceMode::Off; }

// The formatter takes every number as 32 bits, so a wider one must be narrowed by the caller.
template <class T>
concept Traceable = std::is_pointer_v<T> ||(std::is_scalar_v<T> && sizeof(T) <= sizeof(uint32_t));

// A pointer as the number that a %x directive prints for it.
inline uint32_t traceWord(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// How the library itself traces: one test while tracing is off. Put arguments that are costly to
// work out behind tracing().
template <Traceable... Arguments>
void trace(TraceTag tag, const char* format, Arguments... arguments) {
  if (tracing()) DBTrace(tag, format, arguments...);
}

template <Traceable... Arguments>
void trace(TraceTag tag, TraceLevel level, const char* format, Arguments... arguments) {
  if (tracing()) DBTraceEx(tag, static_cast<uint32_t>(level), format, arguments...);
}

}  // namespace vtx
