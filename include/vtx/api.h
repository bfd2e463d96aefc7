/* How the library marks what it exports. */
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <uchar.h>

/* Declares an exported function or variable with C linkage. */
#ifdef __cplusplus
#define VTX_API extern "C" __attribute__((visibility("default")))
#else
#define VTX_API extern __attribute__((visibility("default")))
#endif

/* Marks an exported C++ class. */
#define VTX_CLASS __attribute__((visibility("default")))

/* Pins the size of a record in the 32-bit build. The 64-bit build has the same fields with native
 * pointers. */
#ifdef __cplusplus
#define VTX_PIN_SIZE(type, bytes) static_assert(sizeof(void*) != 4 || sizeof(type) == (bytes))
#else
#define VTX_PIN_SIZE(type, bytes) \
  _Static_assert(sizeof(void*) != 4 || sizeof(type) == (bytes), #type)
#endif
