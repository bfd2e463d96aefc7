// The configuration store: one tree of keys for the whole process, filled with the defaults of the
// parameter tables and the contents of vtx.conf. Any thread may call.
//
// A key is a path of letters, digits, '-' and '_' such as "v2k.server.tcp-port"; case does not
// count. Errors are the system layer's: OVP_ERR_SYSTEM_FAILURE while the store is not started,
// OVP_ERR_INVALID_PARAMETER for a malformed key or argument, OVP_ERR_NO_MEMORY.
#pragma once

#include "platform/ovp/errors.h"
#include "vtx/module.h"

enum : int32_t { CFG_ERR_NO_SUCH_KEY = -4995 };

enum CfgValueType : uint32_t {
  CFG_TYPE_NONE = 0,  // only a step on the way to other keys
  CFG_TYPE_BYTES = 1,
  CFG_TYPE_INTEGER = 2,
  CFG_TYPE_STRING = 3,
  CFG_TYPE_UNICODE = 4,  // kept as UTF-8; read and written as UTF-16
  CFG_TYPE_BOOLEAN = 5,
  CFG_TYPE_FILE_TEXT = 6,  // from a line whose key has no type of its own
};

// A type word is a CfgValueType with these flags.
constexpr uint32_t CFG_TYPE_MASK = 0x0FFFFFFF;
constexpr uint32_t CFG_AS_DEFAULT = 0x8;  // only in a write
constexpr uint32_t CFG_DELETED = 0x40000000;
constexpr uint32_t CFG_HAS_CHILDREN = 0x80000000;

// The most units of Unicode text, without the terminator. A write of longer text is refused, and
// a load passes over a line that holds it, so that a read always gives the whole value.
constexpr uint32_t CFG_MAX_UNICODE_LENGTH = 1024;

struct CfgKeyIDs {
  uint32_t id;
  uint32_t parentID;
};

// Counted start; a start that fails does not count. With `validate`, the first start fails with
// what ParseCfgFile finds. The module is not used.
VTX_API int32_t CfgInit(OVP_ModHandle_t* module, int32_t validate);

// Writes the default of every parameter with CFG_AS_DEFAULT, up to the first error. The start does
// so before it loads the file; done later, it resets them all.
VTX_API int32_t CfgRegisterDefaultParams();

// Undoes one start. Returns 1 while others remain, else 0.
VTX_API int32_t CfgExit();

// Reads a key, after loading the file again if it has changed. Every output is optional. `*size` is
// the room at `value`, and becomes the value's size also with OVP_ERR_INSUFFICIENT_BUFFER. A
// deleted key succeeds with CFG_DELETED and no value; one that never existed is
// CFG_ERR_NO_SUCH_KEY.
VTX_API int32_t CfgReadKey(const char* key, uint32_t* typeWord, uint32_t* size, void* value,
                           CfgKeyIDs* ids);

// Sets a key and, if that changes its value, rewrites the file. `length` counts only for
// CFG_TYPE_NONE and CFG_TYPE_BYTES. With CFG_AS_DEFAULT the value is the key's default, which needs
// no line, and Unicode text is given as UTF-8. A value that a line cannot hold whole is
// OVP_ERR_INVALID_PARAMETER: one with a newline, a '#', a zero byte before its end, or blanks or
// tabs at either end, or one too long (Unicode text of more than CFG_MAX_UNICODE_LENGTH units).
// After an error, CfgRewriteFile's included, nothing has changed.
VTX_API int32_t CfgWriteKey(const char* key, uint32_t typeWord, uint32_t length, const void* value,
                            CfgKeyIDs* ids);

// Deletes a key and all below it, and removes their lines from the file. Fails like CfgWriteKey.
VTX_API int32_t CfgDeleteKey(const char* key);

// Runs under the store's lock. It may call the store, but not stop it; such a call ends the
// life of `value`.
using CfgEnumCallback = int32_t (*)(const char* name, uint32_t typeWord, uint32_t length,
                                    const void* value, uint32_t id, uint32_t parentID, void* user);

// Calls back for each live child of a key until a call returns other than 0, and returns that.
VTX_API int32_t CfgEnumKey(const char* key, CfgEnumCallback callback, void* user);

constexpr uint32_t CFG_DUMP_SIZE = 16384;

// As many whole "key=value" lines as fit in a block of CFG_DUMP_SIZE bytes, as terminated text in
// the local code page, without the keys that are not for show. Null on failure; free with DMFree.
VTX_API char* CfgGetParams();
