// Built twice, as rctcli and as rctssl_cli.
#include "tests/support/scripted_rct.h"

VTX_API vtx::test::RctScript* rct_script;

namespace vtx::test {
namespace {

RctScript& script() {
  static RctScript declining;
  return rct_script != nullptr ? *rct_script : declining;
}

template <class T>
int32_t tell(const std::optional<T>& fact, T* answer) {
  if (!fact) return RctScript::kUnknown;
  *answer = *fact;
  return 0;
}

int32_t tell(const std::optional<RctScript::Period>& period, uint32_t* start, uint32_t* end) {
  if (!period) return RctScript::kUnknown;
  *start = period->start;
  *end = period->end;
  return 0;
}

oxk::Connection* theConnection() { return reinterpret_cast<oxk::Connection*>(&script()); }

class Client final : public oxk::IAuthClient {
  int32_t configureMechanisms(const RctScript::Names& mechanisms,
                              const RctScript::Settings& settings) override {
    return script().configure(mechanisms, settings);
  }
  int32_t setPublicCredentials(ContextHandle context) override {
    return script().setPublicCredentials(context);
  }
  oxk::Connection* acquireConnection(ContextHandle context) override {
    if (!script().hasConnection(context)) return nullptr;
    ++script().heldConnections;
    return theConnection();
  }
  void releaseConnection(oxk::Connection* connection) override {
    if (connection == theConnection()) --script().heldConnections;
  }
  int32_t authenticateConnection(ContextHandle context) override {
    return script().authenticate(context);
  }
  int32_t getPeerMechanisms(ContextHandle context, RctScript::Names& mechanisms) override {
    return script().peerMechanisms(context, mechanisms);
  }
} client;

class TlsInfo final : public oxk::ITlsInfo {
  int32_t getCAAddress(OVP_AddrBuf_t* address) override {
    return tell(script().caAddress, address);
  }
  int32_t getCRLValidity(uint32_t* start, uint32_t* end) override {
    return tell(script().crl, start, end);
  }
  int32_t getCACertificateValidity(uint32_t* start, uint32_t* end) override {
    return tell(script().caCertificate, start, end);
  }
  int32_t isEnabled(const OVP_AddrBuf_t* address, bool* enabled) override {
    return script().isEnabled(address, enabled);
  }
  int32_t isCA(bool* serverIsCA) override { return tell(script().isCA, serverIsCA); }
  int32_t getServerCAValidity(uint32_t* start, uint32_t* end) override {
    return tell(script().serverCA, start, end);
  }
  int32_t getServerCertificateValidity(uint32_t* start, uint32_t* end) override {
    return tell(script().serverCertificate, start, end);
  }
  int32_t getServerMaterialValidity(uint32_t* start, uint32_t* end) override {
    return tell(script().serverMaterial, start, end);
  }
} tlsInfo;

class Factory final : public oxk::ITlsInfoFactory {
  oxk::ITlsInfo* getTlsInfo(oxk::Connection* connection) override {
    const bool held = connection == theConnection() && script().heldConnections > 0;
    return held && script().hasTlsInfo ? &tlsInfo : nullptr;
  }
} factory;

}  // namespace
}  // namespace vtx::test

vtx::test::RctScript* rct_script = nullptr;
oxk::IAuthClient* oxk_client_api_ptr = &vtx::test::client;
oxk::ITlsInfoFactory* ssl_client_api_factory = &vtx::test::factory;
