/* Contexts. Every operation works on one: it holds the identity to act for, the connection to a
 * server, the current entry there, and the form in which the caller writes strings and names.
 *
 * A context serves one thread at a time. Any call that returns an error code gives
 * ERR_INVALID_CONTEXT for a handle that is not in use. A `void*` string or name is in the context's
 * form: UTF-16 with CTX_UNICODE, else 8-bit text in the process's locale. */
#pragma once

#include "vtx/module.h"
#include "vtx/names.h"
#include "vtx/security.h"
#include "vtx/types.h"

/* A context has three flag words. */
enum { CTX_SET_GENERAL = 0, CTX_SET_EXTENDED = 1, CTX_SET_SECURITY = 2 };

/* CTX_SET_GENERAL: strings and names. */
#define CTX_UNICODE 0x4u             /* strings are UTF-16 */
#define CTX_TYPED_NAMES 0x80u        /* "CN=Ann", not "Ann"; mirrors the first delimiter */
#define CTX_ESCAPE_UNMAPPABLE 0x100u /* escape what has no 8-bit form; mirrors the second */
#define CTX_TUNED_NAMES 0x800u       /* with CTX_UNICODE: replies carry tuned names */
#define CTX_ESPEC_NAMES 0x20000u     /* a DN argument points to an ESpec */
#define CTX_ESPEC_ON_WIRE 0x40000u   /* DNs are sent as entry specifiers */
#define CTX_SIMPLE_PASSWORDS 0x8000000u

/* CTX_SET_GENERAL: connections and resolving. */
#define CTX_PRIVATE_CONNECTION 0x2u       /* the next connection is for this context alone */
#define CTX_SERVER_WALKS 0x8u             /* the connected server resolves, in one request */
#define CTX_ALL_ADDRESS_SOURCES 0x20u     /* a walk always asks every source of addresses */
#define CTX_STAY_ON_SERVER 0x40u          /* a walk uses no server but the connected one */
#define CTX_CRC 0x200u                    /* requests carry a checksum; every connect sets it */
#define CTX_LOCAL_SERVER 0x400u           /* the server is in this process; cannot be set */
#define CTX_LOCAL_ONLY 0x10000u           /* requests bypass the network; cannot be set */
#define CTX_HOST_DISCONNECTS 0x200000u    /* the host ends the connection, which must be local */
#define CTX_KEEP_RESOLVE_FLAGS 0x800000u  /* resolving does not simplify the replica choice */
#define CTX_RESOLVE_AT_SERVER 0x80000000u /* a name must resolve at the connected server */

/* CTX_SET_GENERAL: bits that only the server, or only the caller, gives a meaning. */
#define CTX_MESSAGE_OPTION 0x1u      /* goes into every request */
#define CTX_STICKY_MARK 0x1000u      /* the caller's own; cannot be cleared */
#define CTX_LIST_READ_OPTION 0x8000u /* goes into list and read requests */
#define CTX_CHANGE_OPTION 0x1000000u /* goes into create and modify requests */
#define CTX_ENTRY_OPTION 0x2000000u  /* goes into every request that reads or resends entries */
#define CTX_SEARCH_OPTION 0x4000000u /* goes into search and iterator requests */
#define CTX_QUERY_OPTION_1 0x80000u  /* these three: read, search and iterator requests */
#define CTX_QUERY_OPTION_2 0x10000000u
#define CTX_QUERY_OPTION_3 0x20000000u
#define CTX_CONTINUED_SEARCH 0x40000000u /* a search keeps its place between calls */

/* CTX_SET_EXTENDED. */
#define CTXE_ENTRY_OPTION 0x1u           /* goes into entry-information and read requests */
#define CTXE_TRANSLATE_SCHEMA_NAMES 0x2u /* attribute and class names follow the delimiters */
#define CTXE_QUERY_OPTION_1 0x4u         /* these two: read, search and iterator requests */
#define CTXE_QUERY_OPTION_2 0x8u
#define CTXE_NO_RESOLVE_CACHE 0x10u
#define CTXE_SEARCH_OPTION 0x20u /* goes into search requests */
#define CTXE_BACKUP_OPTION 0x40u /* goes into backup and restore, which do not fall back */

/* CTX_SET_SECURITY. */
#define CTXS_MANAGER_FLAGS 0x3u     /* handed to the password manager */
#define CTXS_MANAGER_LEVEL_LOW 0x4u /* its security level; at most one of the two */
#define CTXS_MANAGER_LEVEL_HIGH 0x8u
#define CTXS_REQUIRE_MANAGER 0x20u    /* no fallback when the password manager is absent */
#define CTXS_TLS 0x40u                /* use TLS, verified as DDCSetSecurityInfo says */
#define CTXS_HOST_TCB 0x80u           /* the connection carries the host's control block */
#define CTXS_REQUIRE_INTEGRITY 0x400u /* these two: of connections authenticated with RCT */
#define CTXS_REQUIRE_CONFIDENTIALITY 0x800u

/* Flags of DDCDuplicateContextEx. */
#define DUPLICATE_EVEN_UNCONNECTED 0x2000u /* succeed even if the copy cannot connect */
#define DUPLICATE_NOT_LOCAL 0x4000u        /* without CTX_LOCAL_SERVER and CTX_LOCAL_ONLY */
#define DUPLICATE_INTO 0x400000u           /* replace the context whose handle `*copy` holds */

/* The one flag of DDCGetContextStatusFlags. */
#define CTX_STATUS_LOCAL 0x1u

/* No iteration is open on the server. */
#define VTX_NO_ITERATION 0xFFFFFFFFu

/* What a stream call returns on a context without an open stream. */
enum { VTX_NO_OPEN_STREAM = -1 };

/* Creates a context with the module's default identity, the default naming rules and no
 * connection, which the first DDCResolveName or DDCConnectToAddress gives it. Free it with
 * DDCFreeContext. ERR_DCLIENT_UNAVAILABLE while the library is not started (before DDSInit, after
 * the last DDSExit, or after a DDSInit that failed), ERR_INVALID_PARAMETER for a NULL argument,
 * ERR_INSUFFICIENT_BUFFER when 32,768 are in use, ERR_SYSTEM_FAILURE when 224 other modules hold
 * the default identity, and ERR_INSUFFICIENT_MEMORY. */
VTX_API int32_t DDCCreateContext(OVP_ModHandle_t* module, ContextHandle* context);

/* Closes the context's stream and iteration, and lets go of its connection and identity. A handle
 * that is not in use is ignored. */
VTX_API void DDCFreeContext(ContextHandle context);

/* Creates a context like `source`, on the same server and entry, but without its open stream and
 * pending iteration. With DUPLICATE_INTO the old context is gone even after a failure, and its
 * handle may change. */
VTX_API int32_t DDCDuplicateContext(ContextHandle source, ContextHandle* copy);
VTX_API int32_t DDCDuplicateContextEx(uint32_t flags, ContextHandle source, ContextHandle* copy);

/* A flag word: the general one, or that of a CTX_SET_. 0 when there is no such context or set. */
VTX_API uint32_t DDCContextFlags(ContextHandle context);
VTX_API uint32_t DDCContextFlagSet(ContextHandle context, uint32_t set);

/* Sets and then clears flags. Clearing CTXS_TLS also drops the security information. */
VTX_API int32_t DDCSetContextFlags(ContextHandle context, uint32_t setBits, uint32_t clearBits);
VTX_API int32_t DDCSetContextFlagSet(ContextHandle context, uint32_t set, uint32_t setBits,
                                     uint32_t clearBits);

/* Sets `*status` to those CTX_STATUS_ flags of `mask` that hold. Returns 0. */
VTX_API int32_t DDCGetContextStatusFlags(ContextHandle context, uint32_t mask, uint32_t* status);

/* The current entry, by its ID on the connected server; VTX_NO_ID when there is none. */
VTX_API uint32_t DDCContextEntryID(ContextHandle context);
VTX_API int32_t DDCSetContextEntryID(ContextHandle context, uint32_t id);

/* The ceiling of a request's first wait, from 1,000 to 60,000 ms; 0 for the transport's own. */
VTX_API int32_t DDCGetContextTimeOut(ContextHandle context, uint32_t* milliseconds);
VTX_API int32_t DDCSetContextTimeOut(ContextHandle context, uint32_t milliseconds);

/* The identity to act for, or VTX_NO_HANDLE. The handle that the first gives stays the context's;
 * the second takes a handle of its own. */
VTX_API int32_t DDCGetContextIdentity(ContextHandle context, IdentityHandle* identity);
VTX_API int32_t DDCSetContextIdentity(ContextHandle context, IdentityHandle identity);

/* Makes `target` act for the identity of `source`, with the same credential. */
VTX_API int32_t DDCDuplicateContextIdentity(ContextHandle source, ContextHandle target);

/* The base name, to which other names are relative, and the DelimiterSet that names are written in.
 * `name` has room for VTX_DN_SIZE bytes of UTF-16 or VTX_LOCAL_DN_SIZE of 8-bit text. Either output
 * may be NULL. */
VTX_API int32_t DDCGetContextBaseDN(ContextHandle context, void* name, char16_t* delimiters);

/* Sets the base to `name`, itself relative to the old base and written in the new delimiters. NULL
 * stands for the root above all trees, and for keeping the delimiters. An error changes nothing. */
VTX_API int32_t DDCSetContextBaseDN(ContextHandle context, const void* name,
                                    const char16_t* delimiters);

/* The same for contexts that are created later; `context` only gives the form of `name`. */
VTX_API int32_t DDCGetDefaultBaseDN(ContextHandle context, void* name, char16_t* delimiters);
VTX_API int32_t DDCSetDefaultBaseDN(ContextHandle context, const void* name,
                                    const char16_t* delimiters);

/* How 8-bit text is converted. `localNoMap` (at most 2 characters, so 3 bytes; else
 * ERR_INVALID_PARAMETER) stands in for a character without an 8-bit form and `uniNoMap` for one
 * without a UTF-16 form; with none, such text is ERR_NO_CHARACTER_MAPPING. Outputs may be NULL. */
VTX_API int32_t DDCGetContextLocale(ContextHandle context, uint32_t* codePage, uint32_t* country,
                                    char* localNoMap, char16_t* uniNoMap);
VTX_API int32_t DDCSetContextLocale(ContextHandle context, uint32_t codePage, uint32_t country,
                                    const char* localNoMap, char16_t uniNoMap);

/* The same for contexts that are created later: at first 437, 1, "~" and U+FFFD. */
VTX_API int32_t DDCGetDefaultLocale(uint32_t* codePage, uint32_t* country, char* localNoMap,
                                    char16_t* uniNoMap);
VTX_API int32_t DDCSetDefaultLocale(uint32_t codePage, uint32_t country, const char* localNoMap,
                                    char16_t uniNoMap);

/* The numbers by which the server knows the connection and this module's task on it; both -1
 * without a usable connection. `*isLocal` tells whether the server is in this process. */
VTX_API int32_t DDCGetContextRemoteInfo(ContextHandle context, int32_t* connectionNumber,
                                        int32_t* taskNumber);
VTX_API int32_t DDCGetContextConnInfo(ContextHandle context, int32_t* connectionNumber,
                                      int32_t* taskNumber, uint32_t* isLocal);

/* The server's tree name (up to 33 units) and build number, asked for once per server. Either
 * output may be NULL. */
VTX_API int32_t DDCGetContextCompatInfo(ContextHandle context, char16_t* treeName, uint32_t* build);

/* A context keeps the state of one operation that takes several calls. Setting hands it a DMAlloc
 * block. Getting hands the block back if it belongs to `verb`; otherwise it ends what is pending
 * and gives VTX_NO_ITERATION and NULL. */
VTX_API int32_t DDCGetContextIterationInfo(ContextHandle context, uint32_t verb,
                                           uint32_t* iteration, void** state);
VTX_API int32_t DDCSetContextIterationInfo(ContextHandle context, uint32_t verb, uint32_t iteration,
                                           void* state);

/* Gives up the pending operation, here and on the server. */
VTX_API int32_t DDCCloseContextIteration(ContextHandle context);

/* Tells the server to drop an iteration that `verb` opened. */
VTX_API int32_t DDCCloseIteration(ContextHandle context, uint32_t iteration, uint32_t verb);

/* The size of the open stream as far as this context knows; else returns VTX_NO_OPEN_STREAM. */
VTX_API int32_t DDCGetContextStreamSize(ContextHandle context, uint32_t* size);

/* What a server must prove with CTXS_TLS, as a SECURITY_INFO_ kind (else ERR_UNKNOWN_REQUEST) and
 * its data. The context keeps a copy, and gives one that the caller frees with DMFree. */
VTX_API int32_t DDCSetSecurityInfo(ContextHandle context, uint32_t kind, const void* info);
VTX_API int32_t DDCGetSecurityInfo(ContextHandle context, uint32_t* kind, void** info);

/* ERR_INVALID_CONN_HANDLE when the connection is authenticated but lacks the integrity or
 * confidentiality that the context requires. Every request makes this check. */
VTX_API int32_t DDCCheckConnSecurity(ContextHandle context);
