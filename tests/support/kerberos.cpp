#include "tests/support/kerberos.h"

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <stdexcept>

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

namespace vtx::test {
namespace {

// What integrity alone uses of the rooms.
constexpr size_t kIntegrityHeader = 16;
constexpr size_t kIntegrityTrailer = 12;

// Where a token says that it is confidential (RFC 4121, 4.2.2).
constexpr size_t kFlagsOffset = 2;
constexpr uint8_t kSealed = 0x02;

const std::string kService = "directory/server@VTX.TEST";

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("Kerberos: " + what);
}

uint16_t freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t size = sizeof address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(probe);
  require(bound, "no free port");
  return ntohs(address.sin_port);
}

std::string settings(const TempDir& folder) {
  const std::string kdc = "127.0.0.1:" + std::to_string(freePort());
  std::string text;
  for (const std::string& line : std::initializer_list<std::string>{
           "[libdefaults]",
           "default_realm = VTX.TEST",
           "permitted_enctypes = aes256-cts-hmac-sha1-96",
           "dns_lookup_kdc = false",
           "dns_canonicalize_hostname = false",
           "udp_preference_limit = 1",
           "[realms]",
           "VTX.TEST = {",
           "kdc = " + kdc,
           "kdc_listen = " + kdc,
           "kdc_tcp_listen = " + kdc,
           "supported_enctypes = aes256-cts-hmac-sha1-96:normal",
           "database_name = " + folder / "principals",
           "key_stash_file = " + folder / "stash",
           "}",
           "[logging]",
           "default = FILE:" + folder / "log",
       }) {
    text += line + '\n';
  }
  return text;
}

// A shell script that runs in the realm's folder and does not outlive the test.
class Script {
 public:
  Script(const TempDir& folder, const std::string& commands) {
    const std::string script =
        "PATH=$PATH:/usr/sbin; cd '" + folder.path() + "'; exec >>log 2>&1; " + commands;
    process_ = fork();
    require(process_ >= 0, "cannot fork");
    if (process_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execl("/bin/sh", "sh", "-ec", script.c_str(), nullptr);
    _exit(EXIT_FAILURE);
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  ~Script() {
    if (process_ > 0 && kill(process_, SIGKILL) == 0) succeeds();
  }

  bool succeeds() {
    int status = -1;
    waitpid(std::exchange(process_, 0), &status, 0);
    return status == 0;
  }

 private:
  pid_t process_;
};

// A token that GSS-API has allocated.
struct Token : gss_buffer_desc {
  Token() : gss_buffer_desc{} {}
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  ~Token() {
    OM_uint32 minor = 0;
    gss_release_buffer(&minor, this);
  }
};

OM_uint32 initiate(gss_ctx_id_t* context, gss_buffer_t received, Token& toSend) {
  OM_uint32 minor = 0;
  gss_buffer_desc text{kService.size(), const_cast<char*>(kService.data())};
  gss_name_t service = GSS_C_NO_NAME;
  gss_import_name(&minor, &text, GSS_KRB5_NT_PRINCIPAL_NAME, &service);
  const OM_uint32 major =
      gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, context, service, gss_mech_krb5,
                           GSS_C_MUTUAL_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG, 0,
                           GSS_C_NO_CHANNEL_BINDINGS, received, nullptr, &toSend, nullptr, nullptr);
  gss_release_name(&minor, &service);
  return major;
}

// The pieces of a message, with the tokens at their true length.
struct Pieces {
  explicit Pieces(bool confidential)
      : header(confidential ? SecurityContext::kHeaderRoom : kIntegrityHeader),
        trailer(confidential ? SecurityContext::kTrailerRoom : kIntegrityTrailer) {}

  std::array<gss_iov_buffer_desc, 4> buffers(Bytes& signOnly) {
    return {{{GSS_IOV_BUFFER_TYPE_HEADER, {header.size(), header.data()}},
             {GSS_IOV_BUFFER_TYPE_SIGN_ONLY, {signOnly.size(), signOnly.data()}},
             {GSS_IOV_BUFFER_TYPE_DATA, {data.size(), data.data()}},
             {GSS_IOV_BUFFER_TYPE_TRAILER, {trailer.size(), trailer.data()}}}};
  }

  Bytes message() const {
    Bytes whole = header;
    whole.fill(SecurityContext::kHeaderRoom - header.size()).raw(data).raw(trailer);
    return whole.fill(SecurityContext::kTrailerRoom - trailer.size());
  }

  Bytes header;
  Bytes data;
  Bytes trailer;
};

}  // namespace

SecurityContext::~SecurityContext() {
  OM_uint32 minor = 0;
  if (context_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
}

Bytes SecurityContext::wrap(Bytes signOnly, Bytes data, bool confidential) const {
  Pieces pieces{confidential};
  pieces.data = std::move(data);
  auto buffers = pieces.buffers(signOnly);
  OM_uint32 minor = 0;
  require(gss_wrap_iov(&minor, context_, confidential, GSS_C_QOP_DEFAULT, nullptr, buffers.data(),
                       buffers.size()) == GSS_S_COMPLETE,
          "cannot wrap");
  return pieces.message();
}

std::optional<SecurityContext::Unwrapped> SecurityContext::unwrap(Bytes signOnly,
                                                                  const Bytes& message) const {
  if (message.size() < kHeaderRoom + kTrailerRoom) return std::nullopt;
  Pieces pieces{(message[kFlagsOffset] & kSealed) != 0};
  pieces.header = message.slice(0, pieces.header.size());
  pieces.data = message.slice(kHeaderRoom, message.size() - kHeaderRoom - kTrailerRoom);
  pieces.trailer = message.slice(message.size() - kTrailerRoom, pieces.trailer.size());
  if (pieces.message() != message) return std::nullopt;

  auto buffers = pieces.buffers(signOnly);
  OM_uint32 minor = 0;
  int sealed = 0;
  const OM_uint32 major =
      gss_unwrap_iov(&minor, context_, &sealed, nullptr, buffers.data(), buffers.size());
  if (major != GSS_S_COMPLETE) return std::nullopt;
  return Unwrapped{pieces.data, sealed != 0};
}

KerberosRealm::KerberosRealm() {
  const auto log = [this] { return readFile(folder_ / "log"); };
  const auto run = [&](const std::string& commands) {
    const bool succeeded = Script{folder_, commands}.succeeds();
    require(succeeded, log());
  };

  folder_.write("krb5.conf", settings(folder_));
  folder_.write("commands", "addprinc -nokey user\naddprinc -nokey " + kService +
                                "\nktadd -k keytab user " + kService + "\n");
  run("kdb5_util create -s -P throw-away; kadmin.local -p admin <commands");

  const Script kdc{folder_, "exec krb5kdc -n"};
  const bool serving =
      eventually([&] { return log().find("commencing operation") != std::string::npos; });
  require(serving, log());
  run("kinit -k -t keytab -S " + kService + " user");
}

ContextPair KerberosRealm::establish() const {
  gss_ctx_id_t initiator = GSS_C_NO_CONTEXT;
  gss_ctx_id_t acceptor = GSS_C_NO_CONTEXT;
  Token request;
  Token reply;
  Token nothing;
  OM_uint32 minor = 0;
  require(initiate(&initiator, GSS_C_NO_BUFFER, request) == GSS_S_CONTINUE_NEEDED, "no request");
  require(gss_accept_sec_context(&minor, &acceptor, GSS_C_NO_CREDENTIAL, &request,
                                 GSS_C_NO_CHANNEL_BINDINGS, nullptr, nullptr, &reply, nullptr,
                                 nullptr, nullptr) == GSS_S_COMPLETE,
          "the request is refused");
  require(initiate(&initiator, &reply, nothing) == GSS_S_COMPLETE, "the reply is refused");
  return {SecurityContext{initiator}, SecurityContext{acceptor}};
}

SecurityContext KerberosRealm::begin() const {
  gss_ctx_id_t initiator = GSS_C_NO_CONTEXT;
  Token request;
  require(initiate(&initiator, GSS_C_NO_BUFFER, request) == GSS_S_CONTINUE_NEEDED, "no request");
  return SecurityContext{initiator};
}

}  // namespace vtx::test
