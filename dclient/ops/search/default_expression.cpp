#include "dclient/ops/search/default_expression.h"

#include "dsutil/memory/heap.h"
#include "dsutil/memory/owned.h"
#include "vtx/search_expression.h"

using namespace vtx;

namespace {

struct DefaultExpression {
  DCSearchSubExp noTerms;
  DCSearchExp expression;
};
VTX_PIN_SIZE(DefaultExpression, 16);

constinit void* block = nullptr;

}  // namespace

int32_t LoadDCModify() {
  UnloadDCModify();
  block = DMSharedAlloc("DCModify", sizeof(DefaultExpression));
  VTX_TRY(allocated(block));
  store(block, DefaultExpression{.noTerms = {}, .expression = {SEARCH_TERMS_1, block}});
  return 0;
}

void UnloadDCModify() { DMSharedFree(std::exchange(block, nullptr)); }

int32_t AttachDCModify() {
  UnloadDCModify();
  block = DMSharedAttach();
  return allocated(block);
}

uint32_t Sizeof_DCMODIFYSHAREDMEM() { return sizeof(DefaultExpression); }
