// Built once for each of the modules ktvclnt, ktvdclnt, tovk and kiru.
#include <sstream>

#include "tests/dclient/auth/scripted_services.h"

VTX_API const int KIRU_GetLoginConfig = 0;
VTX_API const int KIRU_DeleteLoginConfig = 0;
VTX_API const int KIRU_Logout = 0;

namespace {

template <class... Arguments>
int32_t note(const char* name, const Arguments&... arguments) {
  std::ostringstream call;
  call << name;
  ((call << ' ' << arguments), ...);
  service_script->calls.push_back(call.str());
  return service_script->results[name];
}

template <class... Arguments>
int32_t manage(ContextHandle context, uint32_t* retry, const char* name,
               const Arguments&... arguments) {
  service_script->onContext(context);
  *retry &= service_script->retry;
  return note(name, arguments...);
}

// With an underscore for each zero.
std::string shown(const void* data, uint32_t length) {
  std::string text{static_cast<const char*>(data), length};
  for (char& character : text) character = character == '\0' ? '_' : character;
  return text;
}

int32_t nextMethod(const char* name, KIRUMethod* next) {
  next->number = service_script->methodsLeft;
  return note(name);
}

}  // namespace

int32_t DHModuleInit(OVP_ModHandle_t*, uint32_t) { return note("Init"); }
void DHModuleExit() { note("Exit"); }

int32_t KTV_DDCGetPasswordStatus(ContextHandle, uint32_t flags, uint32_t* status, uint32_t*) {
  *status = service_script->status;
  return note("Status", flags);
}

int32_t KTV_DDCSetPasswordEx(ContextHandle context, uint32_t flags, uint32_t level, uint32_t length,
                             const char* password, uint32_t* retry) {
  return manage(context, retry, "Set", flags, level, shown(password, length));
}

int32_t KTV_DDCChangePasswordEx(ContextHandle context, uint32_t flags, uint32_t level,
                                uint32_t oldLength, const char* oldPassword, uint32_t newLength,
                                const char* newPassword, uint32_t* retry) {
  return manage(context, retry, "Change", flags, level, shown(oldPassword, oldLength),
                shown(newPassword, newLength));
}

int32_t KTV_DDCLogin(ContextHandle context, uint32_t addressCount, const DDCNETADDRESS*,
                     uint32_t level, uint32_t length, const char* password, uint32_t* retry) {
  return manage(context, retry, "Login", addressCount, level, shown(password, length));
}

int32_t KTV_DDCVerifyPassword(ContextHandle context, uint32_t flags, uint32_t level,
                              uint32_t length, const char* password, uint32_t* retry) {
  return manage(context, retry, "Verify", flags, level, shown(password, length));
}

int32_t KIRU_PutLoginConfig(ContextHandle, const void* dn, uint32_t methodSize,
                            const uint32_t* method, const char* tag, uint32_t length,
                            const void* data) {
  return note("Store", static_cast<const char*>(dn), methodSize, *method, tag, shown(data, length));
}

int32_t KIRU_CreateContext(KIRUSession**) { return note("Create"); }
int32_t KIRU_DestroyContext(KIRUSession*) { return note("Destroy"); }

int32_t KIRU_PutAttribute(KIRUSession*, uint32_t attribute, uint32_t length, const void* value) {
  std::string text = shown(value, length);
  std::erase(text, '_');
  return note("Put", attribute, length, text);
}

int32_t KIRU_FindLoginSequences(KIRUSession*, uint32_t*, uint32_t methodCount,
                                const KIRUMethod* methods, uint32_t size, char16_t* name) {
  std::u16string_view{u"S"}.copy(name, 1);
  return note("Find", methodCount, methods->kind, methods->number, size);
}

int32_t KIRU_CanDo(KIRUSession*, uint32_t, const KIRUMethod*, uint32_t, uint32_t, KIRUMethod* next,
                   KIRUMethodHandle**) {
  return nextMethod("CanDo", next);
}

int32_t KIRU_WhatNext(KIRUSession*, KIRUMethod* next, KIRUMethodHandle**) {
  --service_script->methodsLeft;
  return nextMethod("Next", next);
}

int32_t KIRU_InvokeMethod(KIRUMethodHandle*, KIRUMethod* method) {
  return note("Invoke", method->number);
}

int32_t KIRU_Authenticate(KIRUSession*, KIRUMethodHandle*, ContextHandle, uint32_t) {
  return note("Authenticate");
}

int32_t KIRU_LocalAuthenticate(KIRUSession*, KIRUMethodHandle*, ContextHandle context, uint32_t) {
  service_script->onContext(context);
  return note("LocalAuthenticate");
}
