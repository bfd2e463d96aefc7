// Small sets in terminated heap arrays.
//
// A list is null while it is empty and has never grown; its holder frees it with DMFree. Adding an
// entry that is present changes nothing. When a list of IDs, pairs or ID/pointer entries cannot
// grow it is freed and set to null, and ERR_INSUFFICIENT_MEMORY is returned. VTX_NO_ID ends a list
// and cannot be stored. The tests give 1 or 0, and removing always gives 0.
#pragma once

#include "vtx/types.h"

struct IDPair {
  uint32_t a;
  uint32_t b;
};

struct IDPointer {
  uint32_t id;
  void* pointer;
};
VTX_PIN_SIZE(IDPointer, 8);

// In a counted array, the index of the first match or -1.
VTX_API int32_t FindID(uint32_t id, const uint32_t* array, uint32_t count);
VTX_API int32_t FindNonID(uint32_t id, const uint32_t* array, uint32_t count);
VTX_API int32_t DSFindIDPair(uint32_t a, uint32_t b, const IDPair* array, uint32_t count);

VTX_API int32_t AddIDToList(uint32_t id, uint32_t** list);
VTX_API int32_t IsInIDList(uint32_t id, const uint32_t* list);
VTX_API int32_t RemoveIDFromList(uint32_t id, uint32_t* list);
// Removes the first ID and returns it; VTX_NO_ID when there is none.
VTX_API uint32_t PopIDFromList(uint32_t* list);
VTX_API int32_t IDListLength(const uint32_t* list);
// The three Dup functions do nothing when either argument is null.
VTX_API int32_t DupIDList(const uint32_t* source, uint32_t** copy);

VTX_API int32_t DSAddIDPairToList(uint32_t a, uint32_t b, IDPair** list);
VTX_API int32_t DSRemoveIDPairFromList(uint32_t a, uint32_t b, IDPair* list);
VTX_API int32_t DSIDPairListLength(const IDPair* list);
VTX_API int32_t DSIsIDPairInList(uint32_t a, uint32_t b, const IDPair* list);
// These give the other half of the first pair that matches, or a place in the list to change it.
VTX_API int32_t DSIsIDAInIDPairList(uint32_t a, const IDPair* list, uint32_t* b);
VTX_API int32_t DSIsIDBInIDPairList(uint32_t b, const IDPair* list, uint32_t* a);
VTX_API int32_t DSIsIDAInIDPairListEx(uint32_t a, IDPair* list, uint32_t** b);
VTX_API int32_t DSIsIDBInIDPairListEx(uint32_t b, IDPair* list, IDPair** pair);
VTX_API int32_t DupIDPairList(const IDPair* source, IDPair** copy);

VTX_API int32_t AddIDToPointerList(uint32_t id, void* pointer, IDPointer** list);
VTX_API int32_t AddIDPointerListToList(const IDPointer* source, IDPointer** list);
VTX_API int32_t FindIDPointerInList(uint32_t id, void* pointer, const IDPointer* list);
VTX_API int32_t RemoveIDPointerFromList(uint32_t id, void* pointer, IDPointer* list);
// These two give the pointer of the first entry with the ID, or null.
VTX_API int32_t FindIDInPointerList(uint32_t id, void** pointer, const IDPointer* list);
VTX_API int32_t RemoveIDFromPointerList(uint32_t id, void** pointer, IDPointer* list);
// -1 for a null list.
VTX_API int32_t IDPointerListLength(const IDPointer* list);
VTX_API int32_t DupIDPointerList(const IDPointer* source, IDPointer** copy);

// A list of pointers ends with null, and stays as it was when it cannot grow.
VTX_API int32_t AddPtrToList(void* pointer, void*** list);
