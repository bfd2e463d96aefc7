/* The OXK client API: the one object through which the RCT authentication modules and GSS-API are
 * reached. It is a C++ interface; C sees only its name. */
#pragma once

#include "vtx/socket_address.h"
#include "vtx/types.h"

/* What gss_ctx_id_t and gss_buffer_t point to. Only code that wraps messages itself needs
 * <gssapi/gssapi.h>. */
struct gss_ctx_id_struct;
struct gss_buffer_desc_struct;

/* The one mechanism about which there are facts to ask for. */
#define OXK_MECHANISM_TLS "RCTTLS"

/* The status of a fact. A period's start needs attention until it has come, and its end from some
 * time before it comes. */
#define OXK_STATUS_ATTENTION 0x02000000u
#define OXK_STATUS_VALID 0x04000000u

#ifndef __cplusplus
typedef struct IOXKClientAPI IOXKClientAPI;
#else

#include <map>
#include <set>
#include <string>

/* The library owns the one instance, which any thread may use. An operation returns 0, a negative
 * directory error or, where it calls GSS-API, that call's positive major status. Each gives
 * ERR_SYSTEM_FAILURE while the modules are not loaded, as with DISABLE_RCT in the environment. */
class VTX_CLASS IOXKClientAPI {
 public:
  /* The nodes and texts of both lists come from malloc. */
  struct string_list {
    char* name;
    string_list* next;
  };

  struct avpair_list {
    uint32_t status; /* OXK_STATUS_... */
    char* name;
    char* value;
    avpair_list* next;
  };

  /* Authenticates the context's connection with the RCT protocol. ERR_INVALID_REQUEST means that
   * the module or the server does not speak it. */
  virtual int32_t OXKAuthenticateConnection(ContextHandle context) = 0;

  /* Gives the context's identity the RCT credential of [Public]. */
  virtual int32_t OXKSetPublicCredentials(ContextHandle context) = 0;

  /* Lists the mechanisms of the context's server in descending order of their names. The caller
   * frees the list with free_string_list; it is NULL after an error. */
  virtual int32_t get_peer_mechanisms(ContextHandle context, string_list** mechanisms) = 0;

  /* Chooses the mechanisms that the client may use, and hands them their settings. */
  virtual int32_t configure_mechanisms(const std::set<std::string>& mechanisms,
                                       const std::map<std::string, std::string>& settings) = 0;

  virtual void free_string_list(string_list* list) = 0;

  /* List facts about the certificates of the context's server ("RCTCA" is "true" when it is a CA),
   * and about the CA of its tree. Times are local, in the form of ctime without the newline. The
   * caller frees the list with free_avpair_list; it is NULL after an error, and for any mechanism
   * but OXK_MECHANISM_TLS. ERR_SYSTEM_FAILURE: the modules know nothing of that connection. */
  virtual int32_t get_server_info(ContextHandle context, const char* mechanism,
                                  avpair_list** facts) = 0;
  virtual int32_t get_tree_info(ContextHandle context, const char* mechanism,
                                avpair_list** facts) = 0;

  virtual void free_avpair_list(avpair_list* list) = 0;

  /* Whether a security context is fully established. NULL is not. */
  virtual bool context_active(gss_ctx_id_struct* security) = 0;

  /* The GSS-API call of this name. `token` may be NULL. */
  virtual int32_t gss_delete_sec_context(uint32_t* minor, gss_ctx_id_struct** security,
                                         gss_buffer_desc_struct* token) = 0;

  /* Protects `count` data buffers in place, and with them `signOnly`, which stays readable. Data
   * that is not `confidential` stays readable too.
   *
   * On the wire a message is header room, data, trailer room. The rooms have the lengths that
   * getHeaderTrailerLength gives, at both levels. They carry the HEADER and TRAILER buffers of
   * gss_wrap_iov over HEADER, SIGN_ONLY, DATA..., TRAILER. Where those are shorter, as they are
   * without confidentiality, each stands at the start of its room and the rest must be zeros. With
   * Kerberos and AES-SHA1 the rooms are 32 and 28 bytes, of which integrity alone uses 16 and 12.
   *
   * `header` and `trailer` are always the whole rooms. No buffer's length is changed. */
  virtual int32_t encrypt(gss_ctx_id_struct* security, gss_buffer_desc_struct* signOnly,
                          gss_buffer_desc_struct* data, uint32_t count, bool confidential,
                          gss_buffer_desc_struct* header, gss_buffer_desc_struct* trailer) = 0;

  /* The lengths of the two rooms. ERR_SYSTEM_FAILURE for a mechanism that pads its data, since a
   * packet has no place for that. */
  virtual int32_t getHeaderTrailerLength(gss_ctx_id_struct* security, uint32_t* header,
                                         uint32_t* trailer) = 0;

  /* Checks and uncovers, in place, a message that the peer laid out as encrypt does. The caller
   * must see that `*confidential` is the level it demands, and must not use the data after any
   * result but 0. */
  virtual int32_t decrypt(gss_ctx_id_struct* security, gss_buffer_desc_struct* signOnly,
                          gss_buffer_desc_struct* data, uint32_t count, bool* confidential,
                          gss_buffer_desc_struct* header, gss_buffer_desc_struct* trailer) = 0;

  /* Whether RCT over TLS applies to `address`. ERR_SYSTEM_FAILURE when the modules cannot tell. */
  virtual int32_t is_oxk_enabled(ContextHandle context, const OVP_AddrBuf_t* address,
                                 bool* enabled) = 0;

  virtual ~IOXKClientAPI() = default;
};
VTX_PIN_SIZE(IOXKClientAPI::string_list, 8);
VTX_PIN_SIZE(IOXKClientAPI::avpair_list, 16);

#endif
