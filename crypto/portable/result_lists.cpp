#include "crypto/portable/result_lists.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "dsutil/memory/owned.h"

namespace vtx {
namespace {

// NOLINTBEGIN(cppcoreguidelines-no-malloc): the interface promises the C allocator.
template <class List>
List makeNode() {
  using Node = typename List::element_type;
  return List{static_cast<Node*>(std::calloc(1, sizeof(Node)))};
}

void freeBlock(void* block) { std::free(block); }
// NOLINTEND(cppcoreguidelines-no-malloc)

int32_t setText(char*& field, const char* text) {
  field = strdup(text);
  return allocated(field);
}

}  // namespace

void FreeList::operator()(IOXKClientAPI::string_list* list) const {
  while (list != nullptr) {
    freeBlock(list->name);
    freeBlock(std::exchange(list, list->next));
  }
}

void FreeList::operator()(IOXKClientAPI::avpair_list* list) const {
  while (list != nullptr) {
    freeBlock(list->name);
    freeBlock(list->value);
    freeBlock(std::exchange(list, list->next));
  }
}

int32_t prependName(NameList& list, const char* name) {
  auto node = makeNode<NameList>();
  VTX_TRY(allocated(node));
  VTX_TRY(setText(node->name, name));
  node->next = list.release();
  list = std::move(node);
  return 0;
}

int32_t appendPair(PairList& list, uint32_t status, const char* name, const char* value) {
  auto node = makeNode<PairList>();
  VTX_TRY(allocated(node));
  node->status = status;
  VTX_TRY(setText(node->name, name));
  VTX_TRY(setText(node->value, value));

  IOXKClientAPI::avpair_list* first = list.release();
  IOXKClientAPI::avpair_list** end = &first;
  while (*end != nullptr) end = &(*end)->next;
  *end = node.release();
  list.reset(first);
  return 0;
}

}  // namespace vtx
