#include "dclient/core/context/naming.h"

#include "dclient/core/context/table.h"
#include "dclient/core/names/caller_form.h"
#include "dsutil/names/relative.h"
#include "dsutil/names/translate.h"
#include "dsutil/output.h"
#include "dsutil/text/unicode_string.h"

using namespace vtx;

uint32_t DefCodePage = kDefaultCodePage;
uint32_t DefCountryID = kDefaultCountry;
char DefLocalNoMap[4] = "~";
char16_t DefUniNoMap = u'\uFFFD';
char16_t DefBaseDN[VTX_MAX_DN_LENGTH + 1] = u"\\";

namespace {

constexpr size_t kMaxNoMapLength = 2;

DCLocale defaultLocale() {
  const Lock lock{contextTableLock};
  return {DefCodePage, DefCountryID, std::to_array(DefLocalNoMap), DefUniNoMap};
}

int32_t defaultFrame(Owned<NameFrame>& frame) {
  const Lock lock{contextTableLock};
  return NameFrame::create(DefBaseDN, DefDelims, frame);
}

int32_t makeLocale(uint32_t codePage, uint32_t country, const char* localNoMap, char16_t uniNoMap,
                   DCLocale& locale) {
  const std::string_view noMap = localNoMap != nullptr ? localNoMap : "";
  if (noMap.size() > kMaxNoMapLength) return DSMakeError(ERR_INVALID_PARAMETER);
  locale = {codePage, country, {}, uniNoMap};
  noMap.copy(locale.localNoMap.data(), noMap.size());
  return 0;
}

void reportLocale(const DCLocale& locale, uint32_t* codePage, uint32_t* country, char* localNoMap,
                  char16_t* uniNoMap) {
  setIfWanted(codePage, locale.codePage);
  setIfWanted(country, locale.country);
  setIfWanted(uniNoMap, locale.uniNoMap);
  if (localNoMap == nullptr) return;
  const std::string_view noMap{locale.localNoMap.data(),
                               strnlen(locale.localNoMap.data(), kMaxNoMapLength)};
  localNoMap[noMap.copy(localNoMap, noMap.size())] = '\0';
}

int32_t reportFrame(const DContext& context, const NameFrame& frame, void* name,
                    char16_t* delimiters) {
  DSunicpy(delimiters, frame.delimiters());
  if (name == nullptr) return 0;
  const CallerForm form{context, context.locale, frame};
  return form.fromUnicode(frame.base().name, byteSpan(name, form.maxDNTextSize()));
}

// Replaces `frame` by one whose base is `name`, read relative to the old base.
int32_t rebase(const DContext& context, const DCLocale& locale, const void* name,
               const char16_t* delimiters, Owned<NameFrame>& frame) {
  if (delimiters == nullptr) delimiters = frame->delimiters();
  if (name == nullptr) return NameFrame::create(nullptr, delimiters, frame);

  DNBuffer base;
  Owned<NameFrame> translated;
  VTX_TRY(translateParsedDN(0, frame->base(), base, delimiters));
  VTX_TRY(NameFrame::create(base.data(), delimiters, translated));
  VTX_TRY(CallerForm(context, locale, *translated).expandDN(name, base, delimiters));
  return NameFrame::create(base.data(), delimiters, frame);
}

}  // namespace

int32_t vtx::applyDefaultNaming(DContext& context) {
  context.locale = defaultLocale();
  VTX_TRY(defaultFrame(context.names));
  context.names->mirrorToFlags(context.flags[CTX_SET_GENERAL]);
  return 0;
}

int32_t DCGetContextBaseDN(ContextHandle handle, void* name, char16_t* delimiters) {
  return withContext(handle, [&](const DContext& context) {
    return reportFrame(context, *context.names, name, delimiters);
  });
}

int32_t DCSetContextBaseDN(ContextHandle handle, const void* name, const char16_t* delimiters) {
  return withContext(handle, [&](DContext& context) {
    VTX_TRY(rebase(context, context.locale, name, delimiters, context.names));
    context.names->mirrorToFlags(context.flags[CTX_SET_GENERAL]);
    return 0;
  });
}

int32_t DCGetDefaultBaseDN(ContextHandle handle, void* name, char16_t* delimiters) {
  return withContext(handle, [&](const DContext& context) {
    Owned<NameFrame> frame;
    VTX_TRY(defaultFrame(frame));
    return reportFrame(context, *frame, name, delimiters);
  });
}

int32_t DCSetDefaultBaseDN(ContextHandle handle, const void* name, const char16_t* delimiters) {
  return withContext(handle, [&](const DContext& context) {
    Owned<NameFrame> frame;
    VTX_TRY(defaultFrame(frame));
    VTX_TRY(rebase(context, defaultLocale(), name, delimiters, frame));
    const Lock lock{contextTableLock};
    DSunicpy(DefBaseDN, frame->base().name);
    DSunicpy(DefDelims, frame->delimiters());
    return 0;
  });
}

int32_t DCGetContextLocale(ContextHandle handle, uint32_t* codePage, uint32_t* country,
                           char* localNoMap, char16_t* uniNoMap) {
  return withContext(handle, [&](const DContext& context) {
    reportLocale(context.locale, codePage, country, localNoMap, uniNoMap);
  });
}

int32_t DCSetContextLocale(ContextHandle handle, uint32_t codePage, uint32_t country,
                           const char* localNoMap, char16_t uniNoMap) {
  return withContext(handle, [&](DContext& context) {
    return makeLocale(codePage, country, localNoMap, uniNoMap, context.locale);
  });
}

int32_t DCGetDefaultLocale(uint32_t* codePage, uint32_t* country, char* localNoMap,
                           char16_t* uniNoMap) {
  reportLocale(defaultLocale(), codePage, country, localNoMap, uniNoMap);
  return 0;
}

int32_t DCSetDefaultLocale(uint32_t codePage, uint32_t country, const char* localNoMap,
                           char16_t uniNoMap) {
  DCLocale locale;
  VTX_TRY(makeLocale(codePage, country, localNoMap, uniNoMap, locale));
  const Lock lock{contextTableLock};
  DefCodePage = codePage != 0 ? codePage : kDefaultCodePage;
  DefCountryID = country != 0 ? country : kDefaultCountry;
  store(DefLocalNoMap, locale.localNoMap);
  DefUniNoMap = uniNoMap;
  return 0;
}
