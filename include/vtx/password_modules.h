/* What the password manager and the authentication service provide, for those who write them.
 * Neither is part of this library, which loads them by name from vtx-modules/ or through the
 * system's loader. Any thread may call their entry points, and they may call the library. */
#pragma once

#include "vtx/address.h"
#include "vtx/module.h"
#include "vtx/types.h"

/* Optional. The first starts a module that a server has loaded, and any result but 0 fails the
 * load. The second is called before a password manager is unloaded. */
VTX_API int32_t DHModuleInit(OVP_ModHandle_t* module, uint32_t reserved);
VTX_API void DHModuleExit(void);

/* --- The password manager ---
 *
 * DDSInit loads libktvclnt.so, and fails without it unless VTXD_TRY_KIRULOGIN_FIRST is "false". A
 * server replaces it with libktvdclnt.so.
 *
 * The calls concern the context's current entry, and return 0, a directory error or a code of the
 * manager's own. `flags` holds the context's CTXS_MANAGER_FLAGS, and a password's length counts its
 * terminator. `*retry` starts as KTV_RETRY_IN_DIRECTORY; clear it to make a failure final. */

#define KTV_RETRY_IN_DIRECTORY 0x1u

/* Either bit in an entry's status lets the manager set its password. */
#define KTV_STATUS_SETTABLE 0x2001u

enum { KTV_LEVEL_LOW = 1, KTV_LEVEL_HIGH = 3 };

typedef struct DDCNETADDRESS {
  TransportType type;
  uint32_t length;
  const void* data;
} DDCNETADDRESS;

/* Optional, and asked once. When it gives true the module needs no other entry point, and the
 * library works as it does without a password manager. So it is with the module that ships. */
VTX_API bool KTV_Declines(void);

VTX_API int32_t KTV_DDCGetPasswordStatus(ContextHandle context, uint32_t flags, uint32_t* status,
                                         uint32_t* unused);
VTX_API int32_t KTV_DDCSetPasswordEx(ContextHandle context, uint32_t flags, uint32_t level,
                                     uint32_t length, const char* password, uint32_t* retry);
VTX_API int32_t KTV_DDCChangePasswordEx(ContextHandle context, uint32_t flags, uint32_t level,
                                        uint32_t oldLength, const char* oldPassword,
                                        uint32_t newLength, const char* newPassword,
                                        uint32_t* retry);

/* For these two the context's base is the root and its notation DotDelims. A login that succeeds
 * gives the context its identity and authenticates the connection. */
VTX_API int32_t KTV_DDCLogin(ContextHandle context, uint32_t addressCount,
                             const DDCNETADDRESS* addresses, uint32_t level, uint32_t length,
                             const char* password, uint32_t* retry);
VTX_API int32_t KTV_DDCVerifyPassword(ContextHandle context, uint32_t flags, uint32_t level,
                                      uint32_t length, const char* password, uint32_t* retry);

/* --- The authentication service ---
 *
 * A server loads libtovk.so and then libkiru.so, which must have all of these entry points. The
 * library uses them for simple passwords, and passes their results on unchanged. */

/* One check of a password, and its line to the login methods. Both are the service's own. */
typedef struct KIRUSession KIRUSession;
typedef struct KIRUMethodHandle KIRUMethodHandle;

/* A login method. As the next one to run, a `number` of 0 means that none is left. */
typedef struct KIRUMethod {
  uint32_t kind;
  uint32_t number;
  uint32_t reserved[8];
} KIRUMethod;
VTX_PIN_SIZE(KIRUMethod, 40);

/* What a session is told. Names are terminated UTF-16. */
enum {
  KIRU_ATTRIBUTE_USER = 1, /* as in "Ann.Sales.TREE" */
  KIRU_ATTRIBUTE_TREE = 2,
  KIRU_ATTRIBUTE_PASSWORD = 6, /* 8-bit text without a terminator */
  KIRU_ATTRIBUTE_OPTIONS = 7,  /* a uint32_t, always 1 */
  KIRU_ATTRIBUTE_SEQUENCE = 11,
};

/* A simple password is stored under this tag as one of these types, in a byte, then the password or
 * its hash, then a zero byte. */
#define KIRU_PASSWORD_TAG "PASSWORD HASH"
enum {
  KIRU_PASSWORD_CLEAR = 1,
  KIRU_PASSWORD_SHA = 2,
  KIRU_PASSWORD_MD5 = 3,
  KIRU_PASSWORD_CRYPT = 4,
  KIRU_PASSWORD_SSHA = 8,
};

/* The login configuration of the entry `dn`, which is in the context's form. */
VTX_API int32_t KIRU_PutLoginConfig(ContextHandle context, const void* dn, uint32_t methodSize,
                                    const uint32_t* method, const char* tag, uint32_t length,
                                    const void* data);

VTX_API int32_t KIRU_CreateContext(KIRUSession** session);
VTX_API int32_t KIRU_DestroyContext(KIRUSession* session);
VTX_API int32_t KIRU_PutAttribute(KIRUSession* session, uint32_t attribute, uint32_t length,
                                  const void* value);

/* Names, in `size` bytes, a login sequence that these methods can carry out. */
VTX_API int32_t KIRU_FindLoginSequences(KIRUSession* session, uint32_t* found, uint32_t methodCount,
                                        const KIRUMethod* methods, uint32_t size, char16_t* name);

/* The first and each further method of the sequence, and running one. */
VTX_API int32_t KIRU_CanDo(KIRUSession* session, uint32_t methodCount, const KIRUMethod* methods,
                           uint32_t reserved1, uint32_t reserved2, KIRUMethod* next,
                           KIRUMethodHandle** handle);
VTX_API int32_t KIRU_WhatNext(KIRUSession* session, KIRUMethod* next, KIRUMethodHandle** handle);
VTX_API int32_t KIRU_InvokeMethod(KIRUMethodHandle* handle, KIRUMethod* method);

/* Authenticate a context as the user of a sequence that has succeeded. */
VTX_API int32_t KIRU_Authenticate(KIRUSession* session, KIRUMethodHandle* handle,
                                  ContextHandle context, uint32_t reserved);
VTX_API int32_t KIRU_LocalAuthenticate(KIRUSession* session, KIRUMethodHandle* handle,
                                       ContextHandle context, uint32_t reserved);

/* The service must also export KIRU_GetLoginConfig, KIRU_DeleteLoginConfig and KIRU_Logout, which
 * the library does not call. */
