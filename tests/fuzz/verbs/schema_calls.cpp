// The replies of the schema reads: attribute and class definitions, and containable classes.
#include <memory>

#include "tests/fuzz/verbs/harness.h"
#include "vtx/schema.h"

namespace vtx::fuzz {
namespace {

// About the room for one page; a class with all its lists may need more.
constexpr uint32_t kSizeHint = 512;
constexpr uint32_t kBufferSize = 512;

// Names that a read asks for; an empty list asks for all.
struct Names {
  // Keeps pointers to text that lasts only until the call returns, so an object of this type must
  // stay within one run.
  explicit Names(const Context& context)
      : list{context.text(u"CN"), context.text(u"Member"), nullptr} {}
  const void* list[3];
};

// Hands out a record only after its whole extent is known to lie in `area` and its bytes have been
// read. In an area of 512 bytes an 8-byte pointer at offset 504 passes, as 512 > 512 is false, and
// one at 505 fails. An empty area skips the bounds and leaves the block to the sanitizers.
template <class Item>
const Item& itemAt(Area area, const void* start) {
  if (!area.empty() &&
      (static_cast<const uint8_t*>(start) < area.data() ||
       static_cast<const uint8_t*>(start) + sizeof(Item) > area.data() + area.size()))
    fail("a record lies outside its buffer");
  lookAt(start, sizeof(Item));
  return *static_cast<const Item*>(start);
}

void lookAtAttribute(const DCATTRDEFVALUE& definition, Area area) {
  itemAt<DCATTRDEFVALUE>(area, &definition);
  // With length 0 the pointer is not looked at, so it may hold anything, null included.
  if (definition.identifierLength > 0) {
    if (!area.empty() &&
        (static_cast<const uint8_t*>(definition.identifier) < area.data() ||
         definition.identifierLength >
             static_cast<size_t>(area.data() + area.size() -
                                 static_cast<const uint8_t*>(definition.identifier))))
      fail("an identifier lies outside its buffer");
    lookAt(definition.identifier, definition.identifierLength);
  }
}

// A list that ends with a null pointer.
template <class Item, class Check>
void lookAtList(const Item* const* list, Area area, Check check) {
  // No list at all is accepted; a list that is there but empty is one slot with a null pointer.
  if (list == nullptr) return;
  for (const Item* const* slot = list;; ++slot) {
    // This checks the slot in the list, not what it points to, which is left to `check`. In a
    // buffer, a list without its null is caught when a slot falls outside the area; from a
    // callback, where there is no area, only the sanitizers can notice.
    const Item* item = itemAt<const Item*>(area, slot);
    if (item == nullptr) return;
    check(item);
  }
}

void lookAtClass(const Context& context, const DCCLASSDEFVALUE& definition, Area area) {
  itemAt<DCCLASSDEFVALUE>(area, &definition);
  if (definition.identifierLength > 0) lookAt(definition.identifier, definition.identifierLength);
  const auto name = [&](const void* text) { lookAtText(context, text, area); };
  for (const auto* names : definition.classLists) lookAtList(names, area, name);
  for (const auto* names : definition.attributeLists) lookAtList(names, area, name);
  lookAtList(definition.defaultACLs, area, [&](const DCACL* acl) {
    // The record comes first, since `attribute` and `subject` are read from it. The subject is a
    // DN and so gets the stricter check.
    itemAt<DCACL>(area, acl);
    lookAtText(context, acl->attribute, area);
    lookAtDN(context, acl->subject, area);
  });
}

void readAttribute(const Context& context) {
  uint32_t numbers[4] = {};
  // Neither the result nor the four numbers are judged, so this entry finds only what crashes or
  // trips a sanitizer.
  DDCReadAttrDef(context, context.text(u"CN"), &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
}

template <uint32_t infoType, uint32_t stopAfter = 0>
void attributesToCB(const Context& context) {
  const Names names{context};
  Results results{context, stopAfter};
  results.check(DDCReadAttrDefToCB(
      context, infoType, names.list, kSizeHint,
      [](ContextHandle, const void* name, const DCATTRDEFVALUE* definition, void* user) {
        lookAtText(Results::of(user).context(), name);
        // A callback may come without a definition, whatever `infoType` is; the ToBuffer form
        // below is stricter. No buffer of the caller's is involved, so there is no area to hold
        // the pointers to.
        if (definition != nullptr) lookAtAttribute(*definition, anywhere());
        return Results::of(user).next();
      },
      &results));
}

template <uint32_t infoType>
void attributesToBuffer(const Context& context) {
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCReadAttrDefToBuffer(context, infoType, nullptr, kSizeHint, kBufferSize, buffer,
                                      count);
      },
      [&](Area area, uint32_t count) {
        // The fixed-size records stand at the start of the buffer, and the names and definitions
        // that they point to must lie in the same buffer.
        const auto* records = reinterpret_cast<const DCAttrDefRecord*>(area.data());
        for (uint32_t i = 0; i < count; ++i) {
          // Tested one by one, so a count that is too large fails at the first record that does
          // not fit.
          const auto& record = itemAt<DCAttrDefRecord>(area, &records[i]);
          lookAtText(context, record.name, area);
          // A read of names must have no definition, and a read of another kind must have one. For
          // SCHEMA_NAMES with a null definition, true != true is false and passes; for
          // SCHEMA_DEFINITIONS with a null one, false != true fails.
          if ((infoType == SCHEMA_NAMES) != (record.definition == nullptr))
            fail("a definition where none was asked for, or none where one was");
          if (record.definition != nullptr) lookAtAttribute(*record.definition, area);
        }
      });
}

template <uint32_t infoType, uint32_t stopAfter = 0>
void classesToCB(const Context& context) {
  const Names names{context};
  Results results{context, stopAfter};
  results.check(DDCReadClassDefToCB(
      context, infoType, names.list, kSizeHint,
      [](ContextHandle, const void* name, const DCCLASSDEFVALUE* definition, void* user) {
        const Context& form = Results::of(user).context();
        lookAtText(form, name);
        if (definition != nullptr) lookAtClass(form, *definition, anywhere());
        return Results::of(user).next();
      },
      &results));
}

template <uint32_t infoType>
void classesToBuffer(const Context& context) {
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCReadClassDefToBuffer(context, infoType, nullptr, kSizeHint, kBufferSize, buffer,
                                       count);
      },
      [&](Area area, uint32_t count) {
        const auto* records = reinterpret_cast<const DCClassDefRecord*>(area.data());
        for (uint32_t i = 0; i < count; ++i) {
          const auto& record = itemAt<DCClassDefRecord>(area, &records[i]);
          lookAtText(context, record.name, area);
          // SCHEMA_FLAGS and the reads with ACLs count as reads of definitions here: only
          // SCHEMA_NAMES may leave the pointer null, and it must.
          if ((infoType == SCHEMA_NAMES) != (record.definition == nullptr))
            fail("a definition where none was asked for, or none where one was");
          if (record.definition != nullptr) lookAtClass(context, *record.definition, area);
        }
      });
}

template <uint32_t stopAfter = 0>
void containableToCB(const Context& context) {
  Results results{context, stopAfter};
  results.check(DDCListContainableClassesToCB(
      context, kSizeHint,
      [](ContextHandle, const void* name, void* user) {
        lookAtText(Results::of(user).context(), name);
        return Results::of(user).next();
      },
      &results));
}

void containableToBuffer(const Context& context) {
  inParts(
      kBufferSize,
      [&](void* buffer, uint32_t* count) {
        return DDCListContainableClassesToBuffer(context, kSizeHint, kBufferSize, buffer, count);
      },
      [&](Area area, uint32_t count) {
        const auto* names = reinterpret_cast<const void* const*>(area.data());
        // The buffer starts with `count` pointers rather than records. The slot is checked before
        // the pointer in it is followed to the name, which must lie in the same buffer.
        for (uint32_t i = 0; i < count; ++i)
          lookAtText(context, itemAt<const void*>(area, &names[i]), area);
      });
}

// The entries that are stopped by their callback stop at the second result, so an input tests the
// stop only if its replies yield at least two results.
constexpr VerbCall kCalls[] = {
    {"DDCReadAttrDef", readAttribute},
    {"DDCReadAttrDefToCB names", attributesToCB<SCHEMA_NAMES>},
    {"DDCReadAttrDefToCB definitions", attributesToCB<SCHEMA_DEFINITIONS>},
    {"DDCReadAttrDefToBuffer names", attributesToBuffer<SCHEMA_NAMES>},
    {"DDCReadAttrDefToBuffer definitions", attributesToBuffer<SCHEMA_DEFINITIONS>},
    {"DDCReadClassDefToCB names", classesToCB<SCHEMA_NAMES>},
    {"DDCReadClassDefToCB definitions", classesToCB<SCHEMA_DEFINITIONS>},
    {"DDCReadClassDefToCB flags", classesToCB<SCHEMA_FLAGS>},
    {"DDCReadClassDefToCB with ACLs", classesToCB<SCHEMA_WITH_ACLS>},
    {"DDCReadClassDefToCB with ACLs 2", classesToCB<SCHEMA_WITH_ACLS_2>},
    {"DDCReadClassDefToBuffer names", classesToBuffer<SCHEMA_NAMES>},
    {"DDCReadClassDefToBuffer definitions", classesToBuffer<SCHEMA_DEFINITIONS_2>},
    {"DDCReadClassDefToBuffer flags", classesToBuffer<SCHEMA_FLAGS>},
    {"DDCReadClassDefToBuffer with ACLs", classesToBuffer<SCHEMA_WITH_ACLS>},
    {"DDCListContainableClassesToCB", containableToCB<>},
    {"DDCListContainableClassesToBuffer", containableToBuffer},
    {"DDCReadAttrDefToCB stopped by its callback", attributesToCB<SCHEMA_DEFINITIONS, 2>},
    {"DDCReadClassDefToCB stopped by its callback", classesToCB<SCHEMA_WITH_ACLS, 2>},
    {"DDCListContainableClassesToCB stopped by its callback", containableToCB<2>},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
