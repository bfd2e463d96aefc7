/* What the two modules of the RCT authentication protocol provide, for those who write them. The
 * library loads librctcli.so and librctssl_cli.so when it starts and keeps them until the process
 * ends. The ones that ship with it decline every request.
 *
 * The order of the virtual operations is the binary interface. Any thread may call them. Unless it
 * says otherwise an operation returns 0 or a directory error, and throws nothing. The library never
 * deletes a module's object. */
#pragma once

#include "vtx/socket_address.h"
#include "vtx/types.h"

#ifdef __cplusplus

#include <map>
#include <set>
#include <string>

namespace oxk {

/* An identity's RCT credential, made by rctcli and counted by those who hold it. */
class IOxkCred {
 public:
  virtual void addRef() = 0;
  virtual void release() = 0;

 protected:
  ~IOxkCred() = default;
};

/* Stands for a context's connection between the two modules, which define it. */
struct Connection;

/* The client of the protocol. */
class IAuthClient {
 public:
  virtual int32_t configureMechanisms(const std::set<std::string>& mechanisms,
                                      const std::map<std::string, std::string>& settings) = 0;
  virtual int32_t setPublicCredentials(ContextHandle context) = 0;

  /* NULL when there is none. The library releases each connection that it has acquired. */
  virtual Connection* acquireConnection(ContextHandle context) = 0;
  virtual void releaseConnection(Connection* connection) = 0;

  /* After ERR_INVALID_REQUEST the library authenticates with the directory's own exchange, unless
   * the context requires RCT protection. Other threads are kept off the connection until this
   * returns, so its requests must come from the calling thread. */
  virtual int32_t authenticateConnection(ContextHandle context) = 0;

  /* Adds the names of the mechanisms that the context's server offers. May throw std::bad_alloc. */
  virtual int32_t getPeerMechanisms(ContextHandle context, std::set<std::string>& mechanisms) = 0;

 protected:
  ~IAuthClient() = default;
};

/* What is known of the certificates behind one connection. Times are seconds since 1970, UTC. */
class ITlsInfo {
 public:
  virtual int32_t getCAAddress(OVP_AddrBuf_t* address) = 0;
  virtual int32_t getCRLValidity(uint32_t* start, uint32_t* end) = 0;
  virtual int32_t getCACertificateValidity(uint32_t* start, uint32_t* end) = 0;
  virtual int32_t isEnabled(const OVP_AddrBuf_t* address, bool* enabled) = 0;
  virtual int32_t isCA(bool* serverIsCA) = 0;
  /* The CA's certificate as the server sees it. */
  virtual int32_t getServerCAValidity(uint32_t* start, uint32_t* end) = 0;
  virtual int32_t getServerCertificateValidity(uint32_t* start, uint32_t* end) = 0;
  /* The server's background-authentication material. */
  virtual int32_t getServerMaterialValidity(uint32_t* start, uint32_t* end) = 0;

 protected:
  ~ITlsInfo() = default;
};

class ITlsInfoFactory {
 public:
  /* NULL when nothing is known. The object must last until the connection is released. */
  virtual ITlsInfo* getTlsInfo(Connection* connection) = 0;

 protected:
  ~ITlsInfoFactory() = default;
};

} /* namespace oxk */

/* Defined by rctcli and by rctssl_cli. The library reads each once, on loading the module. */
VTX_API oxk::IAuthClient* oxk_client_api_ptr;
VTX_API oxk::ITlsInfoFactory* ssl_client_api_factory;

#endif
