// The linked lists in which the OXK client API answers. They come from malloc, not from DMAlloc.
#pragma once

#include <memory>

#include "vtx/oxk.h"

namespace vtx {

struct FreeList {
  void operator()(IOXKClientAPI::string_list* list) const;
  void operator()(IOXKClientAPI::avpair_list* list) const;
};

using NameList = std::unique_ptr<IOXKClientAPI::string_list, FreeList>;
using PairList = std::unique_ptr<IOXKClientAPI::avpair_list, FreeList>;

// Both copy their texts.
int32_t prependName(NameList& list, const char* name);
int32_t appendPair(PairList& list, uint32_t status, const char* name, const char* value);

}  // namespace vtx
