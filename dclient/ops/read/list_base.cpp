// From a name as a user writes it to the base and the pattern of a list.
#include <algorithm>

#include "dclient/core/context/scoped.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/core/resolve/resolve.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/ops/read/list.h"
#include "dsutil/names/split.h"
#include "dsutil/names/translate.h"
#include "dsutil/text/unicode_string.h"

using namespace vtx;

namespace {

// The context takes `name` as it is here: full, in UTF-16 and in the slash notation.
int32_t resolveBase(ContextHandle context, uint32_t flags, const char16_t* name,
                    RDNBuffer& pattern) {
  const Notation slashes{SlashDelims};
  const RDNBuffer everything{slashes.wildcard()};

  PARSEDDN parsed;
  VTX_TRY(ParseDN(name, SlashDelims, &parsed));
  if (parsed.count <= 1) {
    pattern = everything;
    return DCResolveName(context, flags, name);
  }

  DNBuffer parent;
  VTX_TRY(splitDN(name, SlashDelims, parent, pattern));
  if (FindDelimiterInString(pattern.data(), slashes.escape(), slashes.wildcard()) == nullptr) {
    uint32_t entryFlags = 0;
    VTX_TRY(DCResolveName(context, flags, name));
    VTX_TRY(DCGetEntryInfo(context, ENTRY_FLAGS, sizeof entryFlags, &entryFlags));
    if (hasAny(entryFlags, ENTRY_FLAG_LIST_BASE)) {
      pattern = everything;
      return 0;
    }
  }
  return DCResolveName(context, flags, parent.data());
}

int32_t resolveInSlashes(ContextHandle context, uint32_t flags, const char16_t* name,
                         RDNBuffer& pattern) {
  const ScopedBaseDN root{context, nullptr, SlashDelims};
  VTX_TRY(root.error());
  const ScopedFlags unicode{context, CTX_UNICODE};
  return resolveBase(context, flags, name, pattern);
}

// The pattern keeps its type, also for a caller whose names have none.
int32_t deliverPattern(const DContext& context, const RDNBuffer& pattern, void* out) {
  DelimiterSet typed;
  std::copy_n(context.names->delimiters(), std::size(typed), typed);
  typed[DELIMITER_TYPED] = SlashDelims[DELIMITER_TYPED];
  RDNBuffer translated;
  VTX_TRY(translateRDN(pattern.data(), SlashDelims, translated, typed));

  const CallerForm form{context};
  if (form.unicode()) return form.fromUnicode(translated.data(), byteSpan(out, VTX_RDN_SIZE));
  Conversion conversion = form.nameConversion();
  conversion.escape = 0;
  if (!context.has(CTX_ESCAPE_UNMAPPABLE)) conversion.noMap = nullptr;
  return toLocal(conversion, translated.data(), {static_cast<char*>(out), VTX_LOCAL_RDN_SIZE});
}

}  // namespace

int32_t DCResolveBaseAndPattern(ContextHandle context, uint32_t resolveFlags, const void* name,
                                void* pattern) {
  if (hasAny(resolveFlags, RESOLVE_ID_OPTION_1) || pattern == nullptr) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  AnyDN full;
  VTX_TRY(withForm(context,
                   [&](const CallerForm& form) { return form.standardizeDN(name, full.units()); }));
  RDNBuffer rdn;
  VTX_TRY(resolveInSlashes(context, resolveFlags, full.units(), rdn));
  return withContext(context,
                     [&](const DContext& record) { return deliverPattern(record, rdn, pattern); });
}
