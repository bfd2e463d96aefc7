#include "dclient/core/names/caller_strings.h"

#include <strings.h>

#include "dclient/core/names/caller_form.h"
#include "dsutil/text/unicode_string.h"

using namespace vtx;

namespace {

int32_t compare(ContextHandle handle, auto compareUnits, auto compareChars, const void* first,
                const void* second, auto... more) {
  return withForm(handle, [&](const CallerForm& form) {
    return form.unicode() ? compareUnits(static_cast<const char16_t*>(first),
                                         static_cast<const char16_t*>(second), more...)
                          : compareChars(static_cast<const char*>(first),
                                         static_cast<const char*>(second), more...);
  });
}

}  // namespace

int32_t DCStandardizeDN(ContextHandle handle, const void* name, uint32_t /*flags*/,
                        char16_t* full) {
  return withForm(handle, [&](const CallerForm& form) { return form.standardizeDN(name, full); });
}

int32_t DCLocalizeDN(ContextHandle handle, const char16_t* full, void* name) {
  return withForm(handle, [&](const CallerForm& form) {
    return form.localizeDN(full, byteSpan(name, form.maxDNTextSize()));
  });
}

int32_t DCCUniToContext(ContextHandle handle, const char16_t* source, uint32_t size, void* target) {
  return withForm(handle, [&](const CallerForm& form) {
    if (form.unicode()) return form.fromUnicode(source, byteSpan(target, size));
    return toLocal(form.nameConversion().cutting(), source, {static_cast<char*>(target), size});
  });
}

int32_t DCCUniFromContext(ContextHandle handle, const void* source, uint32_t size,
                          char16_t* target) {
  return withForm(handle, [&](const CallerForm& form) {
    return form.toUnicode(source, {target, size / sizeof(char16_t)});
  });
}

uint32_t DCCstrsize(ContextHandle handle, const void* string) {
  const DContext* context = findContext(handle);
  return context != nullptr ? CallerForm{*context}.sizeOf(string) : 0;
}

uint32_t DCCunisize(ContextHandle handle, const void* string) {
  const DContext* context = findContext(handle);
  const uint32_t size = DCCstrsize(handle, string);
  return context != nullptr && context->has(CTX_UNICODE) ? size : size * uint32_t{sizeof(char16_t)};
}

int32_t DCCstrcpy(ContextHandle handle, void* target, uint32_t size, const void* source) {
  return withForm(handle, [&](const CallerForm& form) {
    const uint32_t needed = form.sizeOf(source);
    if (size != 0 && needed > size) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    copyBytes(target, byteView(source, needed));
    return 0;
  });
}

int32_t DCCstrcmp(ContextHandle handle, const void* first, const void* second) {
  return compare(handle, DSunicmp, strcmp, first, second);
}

int32_t DCCstricmp(ContextHandle handle, const void* first, const void* second) {
  return compare(handle, DSuniicmp, strcasecmp, first, second);
}

int32_t DCCstrincmp(ContextHandle handle, const void* first, const void* second, uint32_t count) {
  return compare(handle, DSuninicmp, strncasecmp, first, second, count);
}
