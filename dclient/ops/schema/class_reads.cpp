#include "dclient/ops/schema/class_reads.h"

#include "dclient/core/names/caller_form.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/paged_read.h"
#include "dclient/ops/schema/definition_pages.h"
#include "dsutil/memory/buffer.h"

using namespace vtx;

namespace {

constexpr uint32_t kNewestVersion = 2;
constexpr uint32_t kDefinitionGrowth = 4094;
constexpr uint32_t kMaxDefinitionSize = 65536;

// A counted list, as an array of what `storeItem` gives and a null; itself null when it is empty.
template <class Item, class StoreItem>
const Item* const* storeList(Reader& reply, ResultArea& area, StoreItem storeItem) {
  const uint32_t count = reply.align().count(sizeof(uint32_t));
  if (count == 0) return nullptr;
  const std::span items = area.array<const Item*>(count + 1);
  for (uint32_t index = 0; index <= count; ++index) {
    const Item* item = index < count ? storeItem(reply.align(), area) : nullptr;
    if (!items.empty()) items[index] = item;
  }
  return items.data();
}

const void* const* storeNames(Reader& reply, ResultArea& area) {
  return storeList<void>(reply, area,
                         [](Reader& name, ResultArea& room) { return room.schemaName(name); });
}

const DCACL* storeACL(Reader& reply, ResultArea& area) {
  DCACL acl{.subject = area.dn(reply)};
  acl.attribute = area.schemaName(reply.align());
  acl.privileges = reply.align().u32();
  return area.record(acl);
}

// Gives the name of the class.
const void* storeClass(Reader& reply, uint32_t infoType, ResultArea& area,
                       DCCLASSDEFVALUE& definition) {
  const void* name = area.schemaName(reply);
  if (infoType == SCHEMA_NAMES) return name;

  definition = {.flags = reply.align().u32()};
  const ByteView identifier = reply.data();
  definition.identifierLength = size32(identifier);
  definition.identifier = area.bytes(identifier);
  if (infoType == SCHEMA_FLAGS) return name;

  if (infoType == SCHEMA_WITH_ACLS_2) reply.align().skip(2 * sizeof(TIMESTAMP));
  for (auto& names : definition.classLists) names = storeNames(reply, area);
  for (auto& names : definition.attributeLists) names = storeNames(reply, area);
  if (infoType >= SCHEMA_WITH_ACLS)
    definition.defaultACLs = storeList<DCACL>(reply, area, storeACL);
  return name;
}

// The version, and the information type, that the server has turned out to know.
struct ClassQuery {
  int32_t ask(Request& request, uint32_t iteration) {
    while (true) {
      const int32_t result = askForDefinitions(request, version, iteration, infoType, names);
      if (result == ERR_INVALID_API_VERSION && version > 0) {
        --version;
      } else if (result == ERR_INVALID_REQUEST && mayDropACLs && infoType >= SCHEMA_WITH_ACLS) {
        infoType = infoType == SCHEMA_WITH_ACLS ? SCHEMA_DEFINITIONS_2 : SCHEMA_DEFINITIONS;
      } else {
        return result;
      }
    }
  }

  uint32_t infoType;
  const void* const* names;
  bool mayDropACLs;
  uint32_t version = kNewestVersion;
};

// Stores a class in `room`, which grows until it holds it.
int32_t storeGrowing(ContextHandle context, Reader& reply, uint32_t infoType, Buffer& room,
                     const void*& name, DCCLASSDEFVALUE& definition) {
  for (const Reader start = reply.align();; reply = start) {
    ResultArea area{context, room};
    name = storeClass(reply, infoType, area, definition);
    const int32_t result = area.result(reply, ERR_INVALID_RESPONSE);
    if (result != ERR_INSUFFICIENT_BUFFER) return result;
    if (room.size() + kDefinitionGrowth > kMaxDefinitionSize)
      return DSMakeError(ERR_INSUFFICIENT_MEMORY);
    VTX_TRY(room.allocate(room.size() + kDefinitionGrowth));
  }
}

int32_t askForContainable(Request& request, uint32_t iteration) {
  request.version(0).u32(iteration).entryID();
  return request.send();
}

uint32_t openContainable(Reader& reply) { return reply.count(sizeof(uint32_t)); }

// The body of an exported decoder that gives one pointer.
template <class T, class Store>
int32_t storeOne(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                 uint8_t* bottom, uint8_t** top, T* output, Store store) {
  const int32_t error =
      storeAt(context, cursor, limit, bottom, top,
              [&](Reader& reply, ResultArea& area) { *output = store(reply, area); });
  return error == ERR_INVALID_REQUEST ? DSMakeError(ERR_INVALID_RESPONSE) : error;
}

}  // namespace

int32_t DCReadClassDefToCB(ContextHandle context, uint32_t infoType, const void* const* names,
                           uint32_t sizeHint, DCClassDefCallback callback, void* user) {
  if (infoType > SCHEMA_WITH_ACLS_2) return DSMakeError(ERR_INVALID_REQUEST);
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Buffer room;
  VTX_TRY(room.allocate(std::min(sizeHint, kMaxGrownSize)));
  ClassQuery query{infoType, names, true};
  return readAllPages(
      context, Verb::ReadClassDef, callbackPageSize(sizeHint),
      [&](Request& request, uint32_t iteration) { return query.ask(request, iteration); },
      [&](Reader& reply) { return openDefinitions(reply, query.infoType); },
      [&](Reader& reply) {
        const void* name = nullptr;
        DCCLASSDEFVALUE definition{};
        VTX_TRY(storeGrowing(context, reply, query.infoType, room, name, definition));
        return callback(context, name, infoType == SCHEMA_NAMES ? nullptr : &definition, user);
      });
}

int32_t DCReadClassDefToBuffer(ContextHandle context, uint32_t infoType, const void* const* names,
                               uint32_t sizeHint, uint32_t bufferSize, void* buffer,
                               uint32_t* count) {
  if (infoType > SCHEMA_WITH_ACLS) return DSMakeError(ERR_INVALID_REQUEST);
  ClassQuery query{infoType, names, false};
  return ContinuedRead{context, Verb::ReadClassDef, continuedPageSize(sizeHint)}.fill(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) { return query.ask(request, iteration); },
      [&](Reader& reply) { return openDefinitions(reply, infoType); },
      [&](Reader& reply, ResultArea& area) {
        DCCLASSDEFVALUE definition{};
        const void* name = storeClass(reply.align(), infoType, area, definition);
        area.append(
            DCClassDefRecord{name, infoType == SCHEMA_NAMES ? nullptr : area.record(definition)});
        return area.result(reply, ERR_INVALID_RESPONSE);
      });
}

int32_t DCListContainableClassesToCB(ContextHandle context, uint32_t sizeHint,
                                     DCClassNameCallback callback, void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return readAllPages(context, Verb::ListContainableClasses, callbackPageSize(sizeHint),
                      askForContainable, openContainable, [&](Reader& reply) {
                        AnySchemaName room;
                        ResultArea area{context, room};
                        const void* name = area.schemaName(reply.align());
                        VTX_TRY(area.result(reply, ERR_INVALID_RESPONSE));
                        return callback(context, name, user);
                      });
}

int32_t DCListContainableClassesToBuffer(ContextHandle context, uint32_t sizeHint,
                                         uint32_t bufferSize, void* buffer, uint32_t* count) {
  return ContinuedRead{context, Verb::ListContainableClasses, continuedPageSize(sizeHint)}.fill(
      bufferSize, buffer, count, askForContainable, openContainable,
      [](Reader& reply, ResultArea& area) {
        area.append(area.schemaName(reply.align()));
        return area.result(reply, ERR_INVALID_RESPONSE);
      });
}

int32_t DCGetClassToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                           uint32_t infoType, uint8_t* bottom, uint8_t** top, const void** name,
                           DCCLASSDEFVALUE* definition) {
  DCCLASSDEFVALUE unwanted{};
  return storeOne(context, cursor, limit, bottom, top, name, [&](Reader& reply, ResultArea& area) {
    return storeClass(reply, infoType, area, definition != nullptr ? *definition : unwanted);
  });
}

int32_t DCGetClassRuleGroupToBuffer(ContextHandle context, const uint8_t** cursor,
                                    const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                    const void* const** names) {
  return storeOne(context, cursor, limit, bottom, top, names, storeNames);
}

int32_t DCGetAttributeRuleGroupToBuffer(ContextHandle context, const uint8_t** cursor,
                                        const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                        const void* const** names) {
  return storeOne(context, cursor, limit, bottom, top, names, storeNames);
}

int32_t DCGetClassDefaultACLToBuffer(ContextHandle context, const uint8_t** cursor,
                                     const uint8_t* limit, uint8_t* bottom, uint8_t** top,
                                     const DCACL* const** acls) {
  return storeOne(context, cursor, limit, bottom, top, acls, [](Reader& reply, ResultArea& area) {
    return storeList<DCACL>(reply, area, storeACL);
  });
}

int32_t DCGetACLToBuffer(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                         uint8_t* bottom, uint8_t** top, const DCACL** acl) {
  return storeOne(context, cursor, limit, bottom, top, acl, storeACL);
}
