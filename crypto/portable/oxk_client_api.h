// The library's implementation of IOXKClientAPI.
#pragma once

#include <gssapi/gssapi.h>

#include "vtx/module.h"
#include "vtx/oxk.h"

class VTX_CLASS OXKClientAPI final : public IOXKClientAPI {
 public:
  // Never null. While the API is not started, each call first tries to start it.
  static IOXKClientAPI* getInstance();

  // Loads the RCT modules and GSS-API, unless DISABLE_RCT is set. Errors are the system layer's.
  static int32_t init(OVP_ModHandle_t* module);
  // Unloads nothing: connections that end later still have security contexts to delete.
  static void exit();

  int32_t OXKAuthenticateConnection(ContextHandle context) override;
  int32_t OXKSetPublicCredentials(ContextHandle context) override;
  int32_t get_peer_mechanisms(ContextHandle context, string_list** mechanisms) override;
  int32_t configure_mechanisms(const std::set<std::string>& mechanisms,
                               const std::map<std::string, std::string>& settings) override;
  void free_string_list(string_list* list) override;
  int32_t get_server_info(ContextHandle context, const char* mechanism,
                          avpair_list** facts) override;
  int32_t get_tree_info(ContextHandle context, const char* mechanism, avpair_list** facts) override;
  void free_avpair_list(avpair_list* list) override;
  bool context_active(gss_ctx_id_t security) override;
  int32_t gss_delete_sec_context(uint32_t* minor, gss_ctx_id_t* security,
                                 gss_buffer_t token) override;
  int32_t encrypt(gss_ctx_id_t security, gss_buffer_t signOnly, gss_buffer_desc* data,
                  uint32_t count, bool confidential, gss_buffer_t header,
                  gss_buffer_t trailer) override;
  int32_t getHeaderTrailerLength(gss_ctx_id_t security, uint32_t* header,
                                 uint32_t* trailer) override;
  int32_t decrypt(gss_ctx_id_t security, gss_buffer_t signOnly, gss_buffer_desc* data,
                  uint32_t count, bool* confidential, gss_buffer_t header,
                  gss_buffer_t trailer) override;
  int32_t is_oxk_enabled(ContextHandle context, const OVP_AddrBuf_t* address,
                         bool* enabled) override;
};
