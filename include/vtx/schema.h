/* The schema: the definitions of attributes and classes, on the connected server.
 *
 * A `void*` name is in the context's form. A list of names is an array that ends with NULL, and a
 * NULL list is an empty one. Which rule of the schema a list or a flag stands for is the server's
 * business. The reads deliver their results in the two ways of vtx/list.h, and ask for pages of
 * about `sizeHint` bytes. */
#pragma once

#include "vtx/values.h"

/* What a read tells of each attribute or class. Anything else is ERR_INVALID_REQUEST. */
enum {
  SCHEMA_NAMES = 0,       /* no definition */
  SCHEMA_DEFINITIONS = 1, /* of a class: all but the default ACLs */

  /* For classes only. */
  SCHEMA_DEFINITIONS_2 = 2, /* the same fields; the server decides how they differ */
  SCHEMA_FLAGS = 3,         /* the flags and the identifier alone */
  SCHEMA_WITH_ACLS = 4,     /* all; an older server gives SCHEMA_DEFINITIONS_2 to a callback */
  SCHEMA_WITH_ACLS_2 = 5    /* only to a callback; an older server gives SCHEMA_DEFINITIONS */
};

typedef struct DCATTRDEFVALUE {
  uint32_t flags;
  uint32_t syntax; /* SYNTAX_ */
  uint32_t lowerBound;
  uint32_t upperBound;
  uint32_t identifierLength;
  const void* identifier; /* in ASN.1 */
} DCATTRDEFVALUE;
VTX_PIN_SIZE(DCATTRDEFVALUE, 24);

typedef struct DCAttrDefRecord {
  const void* name;
  const DCATTRDEFVALUE* definition; /* NULL for SCHEMA_NAMES */
} DCAttrDefRecord;
VTX_PIN_SIZE(DCAttrDefRecord, 8);

typedef int32_t (*DCAttrDefCallback)(ContextHandle context, const void* name,
                                     const DCATTRDEFVALUE* definition, void* user);

/* Reads one attribute's definition: its SYNTAX_, its flags and the bounds of its values. Each
 * output may be NULL. ERR_INVALID_RESPONSE for a malformed reply. */
VTX_API int32_t DDCReadAttrDef(ContextHandle context, const void* name, uint32_t* syntax,
                               uint32_t* flags, uint32_t* upperBound, uint32_t* lowerBound);

/* Read the named attributes, or for an empty list all. The buffer gets a DCAttrDefRecord each. */
VTX_API int32_t DDCReadAttrDefToCB(ContextHandle context, uint32_t infoType,
                                   const void* const* names, uint32_t sizeHint,
                                   DCAttrDefCallback callback, void* user);
VTX_API int32_t DDCReadAttrDefToBuffer(ContextHandle context, uint32_t infoType,
                                       const void* const* names, uint32_t sizeHint,
                                       uint32_t bufferSize, void* buffer, uint32_t* count);

VTX_API int32_t DDCDefineAttribute(ContextHandle context, const void* name,
                                   const DCATTRDEFVALUE* definition);
VTX_API int32_t DDCRemoveAttributeDefinition(ContextHandle context, const void* name);

/* The six words go to the server in order. */
VTX_API int32_t DDCChangeAttributeDefinition(ContextHandle context, const void* name,
                                             uint32_t word1, uint32_t word2, uint32_t word3,
                                             uint32_t identifierLength, const void* identifier,
                                             uint32_t word4, uint32_t word5, uint32_t word6);

/* In a result, an empty list is NULL. */
typedef struct DCCLASSDEFVALUE {
  uint32_t flags;
  uint32_t identifierLength;
  const void* identifier; /* in ASN.1 */
  const void* const* classLists[2];
  const void* const* attributeLists[3];
  const DCACL* const* defaultACLs; /* ends with NULL */
} DCCLASSDEFVALUE;
VTX_PIN_SIZE(DCCLASSDEFVALUE, 36);

typedef struct DCClassDefRecord {
  const void* name;
  const DCCLASSDEFVALUE* definition; /* NULL for SCHEMA_NAMES */
} DCClassDefRecord;
VTX_PIN_SIZE(DCClassDefRecord, 8);

typedef int32_t (*DCClassDefCallback)(ContextHandle context, const void* name,
                                      const DCCLASSDEFVALUE* definition, void* user);

/* Read the named classes, or for an empty list all. The buffer gets a DCClassDefRecord each. A
 * definition of more than 64 KiB is ERR_INSUFFICIENT_MEMORY for a callback. */
VTX_API int32_t DDCReadClassDefToCB(ContextHandle context, uint32_t infoType,
                                    const void* const* names, uint32_t sizeHint,
                                    DCClassDefCallback callback, void* user);
VTX_API int32_t DDCReadClassDefToBuffer(ContextHandle context, uint32_t infoType,
                                        const void* const* names, uint32_t sizeHint,
                                        uint32_t bufferSize, void* buffer, uint32_t* count);

/* The default ACLs are not sent. */
VTX_API int32_t DDCDefineClass(ContextHandle context, const void* name,
                               const DCCLASSDEFVALUE* definition);
VTX_API int32_t DDCRemoveClass(ContextHandle context, const void* name);

VTX_API int32_t DDCAddOptionalsToClass(ContextHandle context, const void* name,
                                       const void* const* attributes);

/* The same with a second list of attributes and two arrays of ACLs. */
VTX_API int32_t DDCModifyClassDefinition(ContextHandle context, const void* name,
                                         const void* const* attributesA,
                                         const void* const* attributesB, uint32_t aclCount1,
                                         const DCACL* acls1, uint32_t aclCount2,
                                         const DCACL* acls2);

/* The same with all other parts of a class. Only the second takes `classesC`. */
VTX_API int32_t DDCChangeClassDefinition(
    ContextHandle context, const void* name, uint32_t flags, uint32_t identifierLength,
    const void* identifier, const void* const* attributesA, const void* const* attributesB,
    const void* const* attributesC, const void* const* classesA, const void* const* classesB,
    uint32_t aclCount1, const DCACL* acls1, uint32_t aclCount2, const DCACL* acls2);
VTX_API int32_t DDCChangeClassDefinition2(
    ContextHandle context, const void* name, uint32_t flags, uint32_t identifierLength,
    const void* identifier, const void* const* attributesA, const void* const* attributesB,
    const void* const* attributesC, const void* const* classesA, const void* const* classesB,
    uint32_t aclCount1, const DCACL* acls1, uint32_t aclCount2, const DCACL* acls2,
    const void* const* classesC);

typedef int32_t (*DCClassNameCallback)(ContextHandle context, const void* name, void* user);

/* List the classes that the current entry may contain. The buffer gets a pointer to each name. */
VTX_API int32_t DDCListContainableClassesToCB(ContextHandle context, uint32_t sizeHint,
                                              DCClassNameCallback callback, void* user);
VTX_API int32_t DDCListContainableClassesToBuffer(ContextHandle context, uint32_t sizeHint,
                                                  uint32_t bufferSize, void* buffer,
                                                  uint32_t* count);

/* Asks whether the server uses an attribute (`kind` 0) or a class. Its completion code says so. */
VTX_API int32_t DDCSchemaIsInUseLocally(ContextHandle context, const void* name, uint32_t kind);

/* Starts a new epoch of the schema. */
VTX_API int32_t DDCNewSchemaEpoch(ContextHandle context);

/* Asks for the schema to be synchronised. The server gives `value` its meaning. */
VTX_API int32_t DDCRequestSchemaSync(ContextHandle context, uint32_t value);
