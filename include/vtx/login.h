/* Logging in and out, and authenticating connections.
 *
 * A login gives a context an identity and authenticates its connection. The password is not kept:
 * the identity proves itself to further servers with a signed credential, which needs no password
 * (background authentication). DDCResolveName keeps the context's connection while that server
 * holds the entry. A resolve that ends on another server, and DDCConnectToAddress, move the context
 * to a connection that does not carry its identity, and its requests reach that server without it.
 * So call DDCAuthenticateConnection after them, before a request that is to act for the identity.
 * Where the identity has an authenticated connection to that server already, the call only moves
 * the context onto it. DDCLogin authenticates the connection that it logs in on, and DDCSearchToCB
 * and DDCIteratorToCB each server that they go on to; other operations use the connection as they
 * find it. */
#pragma once

#include "vtx/oxk.h"
#include "vtx/types.h"

/* Logs in as the context's current entry, through the password manager if there is one. A NULL
 * password is the empty one. Resolve the user's entry with RESOLVE_WRITABLE first.
 *
 * ERR_PASSWORD_EXPIRED is a warning: the context is logged in. ERR_INVALID_CONN_HANDLE when the
 * context has no connection yet. ERR_FAILED_AUTHENTICATION for a wrong password, for an entry that
 * the server does not let log in, and for an answer that does not check out, as from a server with
 * another crypto service. The server's other refusals pass on unchanged, and the password
 * manager's become directory errors, such as ERR_LOGIN_LOCKOUT, ERR_BAD_LOGIN_TIME or
 * ERR_LOG_ACCOUNT_EXPIRED. ERR_OPERATION_FAILED when CTXS_REQUIRE_MANAGER is set and there is no
 * password manager. If the password is accepted but the connection then cannot be authenticated,
 * the result is an error of DDCAuthenticateConnection and the context is left without an
 * identity. */
VTX_API int32_t DDCLogin(ContextHandle context, const char* password);

/* Gives the context the identity of [Public], which needs no password. */
VTX_API int32_t DDCLoginAsPublic(ContextHandle context);

/* Logs in as the context's current entry with the private key that DDCCreateObjectKeyPair has
 * stored on this host. Without such a key the result is ERR_INVALID_SIGNATURE, and the context is
 * left without an identity. */
VTX_API int32_t DDCObjectAuth(ContextHandle context);

/* Takes the identity from the context, and keeps new contexts from getting it. Its connections end
 * once nothing else holds it, so resolve or connect again before the next request. */
VTX_API int32_t DDCLogout(ContextHandle context);

/* Makes the context act for another entry, named in the context's form, while it goes on proving
 * the identity that it has. The server is asked for this, and may refuse, at the next
 * DDCAuthenticateConnection. A second call replaces the name. After an error the context acts for
 * whom it did before. */
VTX_API int32_t DDCSetAuthzDN(ContextHandle context, const void* dn);

/* Moves the context, if need be, to a connection to the same server that belongs to its identity.
 * `*authenticated` tells whether that connection is authenticated already. */
VTX_API int32_t DDCConnectForIdentity(ContextHandle context, uint32_t* authenticated);

/* The same, and then proves the identity to the server unless that has been done. Contexts that
 * share a connection may call this at the same time.
 *
 * The server must show that it owns `serverKey`; for NULL, and in the first form, the key is read
 * from the server's entry. ERR_FAILED_AUTHENTICATION when either side's proof fails, or the context
 * requires RCT protection and the identity has no RCT credential. ERR_INVALID_IDENTITY without an
 * identity, ERR_INVALID_SIGNATURE and ERR_INVALID_CERTIFICATE for one that was made without its
 * private or public key. */
VTX_API int32_t DDCAuthenticateConnection(ContextHandle context);
VTX_API int32_t DDCAuthenticateConnectionWithKey(ContextHandle context, const void* serverKey);

/* Sets CTXS_REQUIRE_CONFIDENTIALITY and authenticates. After an error the flag is clear, and the
 * connection is authenticated without it if that is possible. */
VTX_API int32_t DDCEnsureRCTConfidentiality(ContextHandle context);

/* The library's one OXK client API, which needs no release. */
VTX_API int32_t DDCGetOXKClientAPI(IOXKClientAPI** api);
