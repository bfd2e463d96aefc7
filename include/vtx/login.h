/* Logging in and out, and authenticating connections.
 *
 * A login gives a context an identity and authenticates its connection. The password is not kept:
 * the identity proves itself to further servers with a signed credential. Resolving a name may move
 * a context to such a server, so call DDCAuthenticateConnection after it. */
#pragma once

#include "vtx/oxk.h"
#include "vtx/types.h"

/* Logs in as the context's current entry, through the password manager if there is one. A NULL
 * password is the empty one.
 *
 * ERR_PASSWORD_EXPIRED is a warning: the context is logged in. A wrong password is
 * ERR_FAILED_AUTHENTICATION. ERR_OPERATION_FAILED when CTXS_REQUIRE_MANAGER is set and there is no
 * password manager. If the password is accepted but the connection then cannot be authenticated,
 * the context is left without an identity. */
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
