/* Parameters: the settings that the library shares with the directory server and its tools.
 *
 * A parameter has a dotted key such as "v2k.server.tcp-port", a type and a default; the file
 * vtx.conf holds those that differ. Values travel as int32_t, as one byte (booleans) or as
 * terminated text. All calls may be made from any thread, with or without DDSInit. They return the
 * results described here, not error codes. */
#pragma once

#include <time.h>

#include "vtx/api.h"

/* The form of a Unicode parameter's text. Parameters of other types ignore it. */
typedef uint32_t ParamEncoding;
enum {
  PARAM_ENCODING_LOCAL = 1, /* the code page of the process's locale */
  PARAM_ENCODING_UTF8 = 2,
  PARAM_ENCODING_UTF16 = 3,
};

/* What GetParam returns. The buffer holds the value when the result is positive. */
enum {
  PARAM_BUFFER_TOO_SMALL = -3,
  PARAM_NOT_CONVERTIBLE = -1, /* the text has no form in the encoding asked for */
  PARAM_NOT_READ = 0,         /* an unknown key, or any other failure */
  PARAM_IS_CHANGED = 1,
  PARAM_IS_DEFAULT = 2,
};

/* Names the configuration file, in place of $VTX_CONF and the installation's vtx.conf. It takes
 * effect when the configuration starts, so call it before anything else here and before DDSInit.
 * The name is copied, up to 4096 characters; NULL is ignored. */
VTX_API void SetConfigFile(const char* path);

/* The file that was named or, once the configuration has started, chosen; else NULL. The text is
 * the library's and lasts until the next SetConfigFile. */
VTX_API const char* GetConfigFile(void);

/* Counted start of the configuration; returns 1. The calls that get and set parameters make it
 * themselves and never undo it, so the configuration stays started once they have been used. */
VTX_API int32_t InitConfig(void);

/* Undoes one start. Returns 1 while others remain, else 0. */
VTX_API int32_t EndConfig(void);

/* Copies a parameter's value to `buffer`, after reading the file again if it has changed. The key
 * must be in lower case. Whatever the encoding, a Unicode parameter also needs room for its UTF-16
 * form. Returns a PARAM_ result. GetParam uses PARAM_ENCODING_LOCAL. */
VTX_API int32_t GetParam(const char* key, void* buffer, uint32_t size);
VTX_API int32_t GetParamWithFlags(const char* key, void* buffer, uint32_t size,
                                  ParamEncoding encoding);

/* Sets a parameter and changes its line in the file, whose comments, order and spacing stay.
 * Returns 1, or 0 with nothing changed: for an unknown key, a number out of range, a text that
 * holds a newline or '#', begins or ends with a blank or tab, or is too long, or a file that cannot
 * be written. The file cannot hold an empty text, so other processes see the default in its place.
 * SetParam uses PARAM_ENCODING_LOCAL. */
VTX_API int32_t SetParam(const char* key, const void* value);
VTX_API int32_t SetParamWithFlags(const char* key, const void* value, ParamEncoding encoding);

/* Gives a parameter its default again and removes its line from the file (with the next change, if
 * the line only repeats the default). Returns 1, or 0 with
 * nothing changed. */
VTX_API int32_t SetParamToDefault(const char* key);

/* 1 when the file was modified after `since` or cannot be examined, else 0. */
VTX_API int32_t GetParamIsModified(time_t since);

/* Both return 1 at once: every read is up to date and every change is saved when it is made. */
VTX_API int32_t UpdateConfig(void);
VTX_API int32_t SaveConfig(void);
