#include "dsutil/lists/id_list.h"

#include <algorithm>
#include <span>

#include "dsutil/memory/owned.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

// A list does not store its capacity: it is full when it has a multiple of this many entries,
// counting the terminator.
constexpr size_t kGrowth = 32;

template <class T>
constexpr T kTerminator{VTX_NO_ID};
template <>
constexpr IDPair kTerminator<IDPair>{VTX_NO_ID, VTX_NO_ID};
template <>
constexpr void* kTerminator<void*> = nullptr;

bool isEnd(uint32_t id) { return id == VTX_NO_ID; }
bool isEnd(const IDPair& pair) { return isEnd(pair.a); }
bool isEnd(const IDPointer& entry) { return isEnd(entry.id); }
bool isEnd(const void* pointer) { return pointer == nullptr; }

// Predicates on an entry.
template <class T>
auto is(T wanted) {
  return [=](T entry) { return entry == wanted; };
}
auto is(IDPair wanted) {
  return [=](const IDPair& pair) { return pair.a == wanted.a && pair.b == wanted.b; };
}
auto is(IDPointer wanted) {
  return [=](const IDPointer& entry) {
    return entry.id == wanted.id && entry.pointer == wanted.pointer;
  };
}
template <class T>
auto has(uint32_t T::*field, uint32_t id) {
  return [=](const T& entry) { return entry.*field == id; };
}

template <class T>
std::span<T> entries(T* list) {
  size_t count = 0;
  while (list != nullptr && !isEnd(list[count])) ++count;
  return {list, count};
}

template <class T, class Predicate>
T* find(T* list, Predicate matches) {
  const std::span all = entries(list);
  const auto entry = std::find_if(all.begin(), all.end(), matches);
  return entry == all.end() ? nullptr : &*entry;
}

template <class T, class Predicate>
int32_t indexOf(const T* array, uint32_t count, Predicate matches) {
  const T* entry = std::find_if(array, array + count, matches);
  return entry == array + count ? -1 : static_cast<int32_t>(entry - array);
}

template <class T>
int32_t remove(T* entry) {
  for (; entry != nullptr && !isEnd(*entry); ++entry) entry[0] = entry[1];
  return 0;
}

template <class T>
int32_t add(T entry, T*& list) {
  if (isEnd(entry) || find(list, is(entry)) != nullptr) return 0;
  const size_t count = entries(list).size();
  if (list == nullptr || (count + 1) % kGrowth == 0) {
    Owned<T[]> grown = makeOwnedArray<T>(alignUp(count + 2, kGrowth));
    VTX_TRY(allocated(grown));
    std::copy_n(list, count, grown.get());
    DMFree(std::exchange(list, grown.release()));
  }
  list[count] = entry;
  list[count + 1] = kTerminator<T>;
  return 0;
}

template <class T>
int32_t addOrFree(T entry, T*& list) {
  const int32_t error = add(entry, list);
  if (error != 0) DMFree(std::exchange(list, nullptr));
  return error;
}

template <class T>
int32_t addAll(const T* source, T*& list) {
  for (const T& entry : entries(source)) VTX_TRY(addOrFree(entry, list));
  return 0;
}

template <class T>
int32_t duplicate(const T* source, T** copy) {
  if (source == nullptr || copy == nullptr) return 0;
  *copy = nullptr;
  return addAll(source, *copy);
}

template <class T>
int32_t length(const T* list) {
  return static_cast<int32_t>(entries(list).size());
}

}  // namespace

int32_t FindID(uint32_t id, const uint32_t* array, uint32_t count) {
  return indexOf(array, count, is(id));
}

int32_t FindNonID(uint32_t id, const uint32_t* array, uint32_t count) {
  return indexOf(array, count, [=](uint32_t entry) { return entry != id; });
}

int32_t DSFindIDPair(uint32_t a, uint32_t b, const IDPair* array, uint32_t count) {
  return indexOf(array, count, is(IDPair{a, b}));
}

int32_t AddIDToList(uint32_t id, uint32_t** list) { return addOrFree(id, *list); }
int32_t IsInIDList(uint32_t id, const uint32_t* list) { return find(list, is(id)) != nullptr; }
int32_t RemoveIDFromList(uint32_t id, uint32_t* list) { return remove(find(list, is(id))); }
int32_t IDListLength(const uint32_t* list) { return length(list); }
int32_t DupIDList(const uint32_t* source, uint32_t** copy) { return duplicate(source, copy); }

uint32_t PopIDFromList(uint32_t* list) {
  const uint32_t first = list == nullptr ? VTX_NO_ID : *list;
  remove(list);
  return first;
}

int32_t DSAddIDPairToList(uint32_t a, uint32_t b, IDPair** list) {
  return addOrFree({a, b}, *list);
}
int32_t DSIDPairListLength(const IDPair* list) { return length(list); }
int32_t DupIDPairList(const IDPair* source, IDPair** copy) { return duplicate(source, copy); }

int32_t DSRemoveIDPairFromList(uint32_t a, uint32_t b, IDPair* list) {
  return remove(find(list, is(IDPair{a, b})));
}

int32_t DSIsIDPairInList(uint32_t a, uint32_t b, const IDPair* list) {
  return find(list, is(IDPair{a, b})) != nullptr;
}

int32_t DSIsIDAInIDPairList(uint32_t a, const IDPair* list, uint32_t* b) {
  const IDPair* pair = find(list, has(&IDPair::a, a));
  if (pair != nullptr) setIfWanted(b, pair->b);
  return pair != nullptr;
}

int32_t DSIsIDBInIDPairList(uint32_t b, const IDPair* list, uint32_t* a) {
  const IDPair* pair = find(list, has(&IDPair::b, b));
  if (pair != nullptr) setIfWanted(a, pair->a);
  return pair != nullptr;
}

int32_t DSIsIDAInIDPairListEx(uint32_t a, IDPair* list, uint32_t** b) {
  IDPair* pair = find(list, has(&IDPair::a, a));
  if (pair != nullptr) setIfWanted(b, &pair->b);
  return pair != nullptr;
}

int32_t DSIsIDBInIDPairListEx(uint32_t b, IDPair* list, IDPair** pair) {
  IDPair* found = find(list, has(&IDPair::b, b));
  if (found != nullptr) setIfWanted(pair, found);
  return found != nullptr;
}

int32_t AddIDToPointerList(uint32_t id, void* pointer, IDPointer** list) {
  return addOrFree({id, pointer}, *list);
}

int32_t AddIDPointerListToList(const IDPointer* source, IDPointer** list) {
  return addAll(source, *list);
}

int32_t FindIDPointerInList(uint32_t id, void* pointer, const IDPointer* list) {
  return find(list, is(IDPointer{id, pointer})) != nullptr;
}

int32_t RemoveIDPointerFromList(uint32_t id, void* pointer, IDPointer* list) {
  return remove(find(list, is(IDPointer{id, pointer})));
}

int32_t FindIDInPointerList(uint32_t id, void** pointer, const IDPointer* list) {
  const IDPointer* entry = find(list, has(&IDPointer::id, id));
  setIfWanted(pointer, entry != nullptr ? entry->pointer : nullptr);
  return entry != nullptr;
}

int32_t RemoveIDFromPointerList(uint32_t id, void** pointer, IDPointer* list) {
  FindIDInPointerList(id, pointer, list);
  return remove(find(list, has(&IDPointer::id, id)));
}

int32_t IDPointerListLength(const IDPointer* list) { return list == nullptr ? -1 : length(list); }
int32_t DupIDPointerList(const IDPointer* source, IDPointer** copy) {
  return duplicate(source, copy);
}

int32_t AddPtrToList(void* pointer, void*** list) { return add(pointer, *list); }
