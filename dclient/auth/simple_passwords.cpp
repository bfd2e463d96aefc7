#include "dclient/auth/simple_passwords.h"

#include "dclient/auth/authentication_service.h"
#include "dclient/auth/full_names.h"
#include "dclient/auth/password_record.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/server/ping.h"
#include "dsutil/names/split.h"
#include "dsutil/output.h"
#include "dsutil/scope_exit.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/text/unicode_string.h"

namespace vtx {
namespace {

constexpr KIRUMethod kSimplePasswordMethod{.kind = 4, .number = 9};
constexpr uint32_t kSessionOptions = 1;
constexpr size_t kSequenceNameSize = 1024;

int32_t readLocalTreeName(ContextHandle context, TreeNameBuffer& treeName) {
  OwnedContext local;
  VTX_TRY(DCDuplicateContext(context, local.out()));
  VTX_TRY(DCForceContextLocal(local, kNoConnectionNumber));
  return DCGetContextCompatInfo(local, treeName.data(), nullptr);
}

int32_t readUserName(ContextHandle context, EntryDN& user) {
  const ScopedFullNames form{context, TypelessDotDelims};
  VTX_TRY(form.error());
  const ScopedFlags unescaped{context, 0, CTX_ESCAPE_UNMAPPABLE};
  return user.read(context);
}

// One session with the service.
class PasswordCheck {
 public:
  explicit PasswordCheck(ContextHandle context) : context_(context) {}
  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;
  ~PasswordCheck() {
    if (open_) service_.destroyContext(session_);
  }

  int32_t open();
  int32_t describe(const char16_t* treeName, std::string_view password);
  int32_t chooseSequence();
  int32_t runMethods(uint8_t* methodUsed);
  int32_t authenticate(uint32_t flags);

 private:
  int32_t putName(uint32_t attribute, const char16_t* name) {
    return service_.putAttribute(session_, attribute, DSunisize(name), name);
  }

  const AuthenticationService& service_ = authenticationService();
  const ContextHandle context_;
  bool open_ = false;
  KIRUSession* session_ = nullptr;
  KIRUMethodHandle* methodHandle_ = nullptr;
};

int32_t PasswordCheck::open() {
  VTX_TRY(service_.createContext(&session_));
  open_ = true;
  return 0;
}

int32_t PasswordCheck::describe(const char16_t* treeName, std::string_view password) {
  VTX_TRY(putName(KIRU_ATTRIBUTE_TREE, treeName));
  EntryDN user;
  VTX_TRY(readUserName(context_, user));
  VTX_TRY(service_.putAttribute(session_, KIRU_ATTRIBUTE_OPTIONS, sizeof kSessionOptions,
                                &kSessionOptions));
  VTX_TRY(
      service_.putAttribute(session_, KIRU_ATTRIBUTE_PASSWORD, size32(password), password.data()));
  return putName(KIRU_ATTRIBUTE_USER, user.units());
}

int32_t PasswordCheck::chooseSequence() {
  // The last unit ends a name that fills its room.
  std::array<char16_t, kSequenceNameSize / sizeof(char16_t) + 1> name{};
  uint32_t found = 0;
  VTX_TRY(service_.findLoginSequences(session_, &found, 1, &kSimplePasswordMethod,
                                      kSequenceNameSize, name.data()));
  return putName(KIRU_ATTRIBUTE_SEQUENCE, name.data());
}

int32_t PasswordCheck::runMethods(uint8_t* methodUsed) {
  KIRUMethod next{};
  VTX_TRY(service_.canDo(session_, 1, &kSimplePasswordMethod, 0, 0, &next, &methodHandle_));
  while (next.number != 0) {
    setIfWanted(methodUsed, 1);
    VTX_TRY(service_.invokeMethod(methodHandle_, &next));
    VTX_TRY(service_.whatNext(session_, &next, &methodHandle_));
  }
  return 0;
}

int32_t PasswordCheck::authenticate(uint32_t flags) {
  const auto call = hasAny(flags, SIMPLE_AUTHENTICATE_REMOTELY) ? service_.authenticate
                                                                : service_.localAuthenticate;
  return call(session_, methodHandle_, context_, 0);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCSimplePasswordStore(ContextHandle context, const char* password) {
  VTX_TRY(KIRUClientStart());
  const ScopeExit end{KIRUClientEnd};
  PasswordRecord record;
  VTX_TRY(record.build(password));
  EntryDN user;
  VTX_TRY(user.read(context));

  const uint32_t method = 0;
  return authenticationService().putLoginConfig(context, user.name(), sizeof method, &method,
                                                KIRU_PASSWORD_TAG, size32(record.bytes()),
                                                record.bytes().data());
}

int32_t DCSimplePasswordVerifyEx(ContextHandle context, const char* password, uint32_t authenticate,
                                 uint32_t flags, uint8_t* methodUsed) {
  setIfWanted(methodUsed, 0);
  VTX_TRY(KIRUClientStart());
  const ScopeExit end{KIRUClientEnd};
  PasswordCheck check{context};
  VTX_TRY(check.open());

  // The service sees the context with the local tree as its base.
  TreeNameBuffer treeName;
  VTX_TRY(readLocalTreeName(context, treeName));
  DNBuffer tree{};
  VTX_TRY(ensureFullDN(tree, treeName.data()));
  const ScopedBaseDN base{context, tree.data(), DotDelims};
  VTX_TRY(base.error());

  VTX_TRY(check.describe(treeName.data(), textOrEmpty(password)));
  VTX_TRY(check.chooseSequence());
  VTX_TRY(check.runMethods(methodUsed));
  return authenticate != 0 ? check.authenticate(flags) : 0;
}

int32_t DCSimplePasswordVerify(ContextHandle context, const char* password, uint32_t authenticate,
                               uint32_t flags) {
  return DCSimplePasswordVerifyEx(context, password, authenticate, flags, nullptr);
}
