/* The ways to name an entry: distinguished names (DNs) in several notations, and entry specifiers.
 * A DN is a path of relative distinguished names (RDNs) between the tree and the entry. */
#pragma once

#include "vtx/address.h"
#include "vtx/api.h"
#include "vtx/types.h"

/* The longest names in UTF-16 units, escapes included and terminator left out. */
enum {
  VTX_MAX_DN_LENGTH = 256,
  VTX_MAX_RDN_LENGTH = 128,
  VTX_MAX_TREE_NAME_LENGTH = 32,
  VTX_MAX_SCHEMA_NAME_LENGTH = 32, /* an attribute or a class */
};

/* The bytes that hold any such name with its terminator. In a local code page one unit can take
 * five bytes; a DN whose 8-bit form would take more than VTX_LOCAL_DN_SIZE is refused. */
enum {
  VTX_DN_SIZE = 2 * (VTX_MAX_DN_LENGTH + 1),
  VTX_RDN_SIZE = 2 * (VTX_MAX_RDN_LENGTH + 1),
  VTX_TREE_NAME_SIZE = 2 * (VTX_MAX_TREE_NAME_LENGTH + 1),
  VTX_SCHEMA_NAME_SIZE = 2 * (VTX_MAX_SCHEMA_NAME_LENGTH + 1),
  VTX_LOCAL_DN_SIZE = 5 * VTX_MAX_DN_LENGTH + 1,
  VTX_LOCAL_RDN_SIZE = 5 * VTX_MAX_RDN_LENGTH + 1,
  VTX_LOCAL_SCHEMA_NAME_SIZE = 5 * VTX_MAX_SCHEMA_NAME_LENGTH + 1,
  /* A tuned name is a DN whose RDNs carry their creation times, so that it survives renames. */
  VTX_TUNED_NAME_SIZE = 3106,
};

/* The most RDNs in a DN, the tree's included. */
enum { VTX_MAX_RDN_COUNT = 129 };

/* The places in a DelimiterSet. */
enum {
  DELIMITER_TYPED = 0,       /* '1' when names carry attribute types, '0' when they do not */
  DELIMITER_RESERVED = 1,    /* '1' or '0' */
  DELIMITER_CLIMB = 2,       /* leads towards the root */
  DELIMITER_RDN = 3,         /* between RDNs, and at the start of a full name */
  DELIMITER_MULTI_VALUE = 4, /* between the parts of one RDN */
  DELIMITER_TYPE = 5,        /* between a type and its value */
  DELIMITER_WILDCARD = 6,
  DELIMITER_ESCAPE = 7, /* makes the delimiter after it plain text */
  DELIMITER_END = 8,    /* 0 */
};

/* A notation for names, passed as `const char16_t*`. When the climb unit is also the RDN separator
 * the leaf comes first and a trailing separator marks the tree name; otherwise the tree comes
 * first. No other delimiter may occur twice, and ASCII letters never act as delimiters. */
typedef char16_t DelimiterSet[DELIMITER_END + 1];

VTX_API const DelimiterSet DotDelims;           /* .CN=Admin.O=Sales.TREE. */
VTX_API const DelimiterSet TypelessDotDelims;   /* .Admin.Sales.TREE. */
VTX_API const DelimiterSet SlashDelims;         /* \TREE\O=Sales\CN=Admin */
VTX_API const DelimiterSet TypelessSlashDelims; /* \TREE\Sales\Admin */
VTX_API const DelimiterSet LDAPDelims;          /* ,CN=Admin,O=Sales,TREE, */
VTX_API const DelimiterSet SAPDelims;           /* &TREE&Sales&Admin */

/* 0 when names can be written in this set, else ERR_INVALID_DELIMITERS. */
VTX_API int32_t ValidateDelimiters(const char16_t* delimiters);

/* How an ESpec names its entry, and with it the member that is in use. */
enum {
  ESPEC_NONE = 0,
  ESPEC_NAME = 1,     /* named */
  ESPEC_RELATIVE = 2, /* relative */
  ESPEC_REFERRAL = 3, /* referred */
  ESPEC_TUNED = 4,    /* tuned */
  ESPEC_GUID = 5,     /* guid */
  ESPEC_ENTRY_ID = 6, /* entryID */
  ESPEC_STAMPED = 7,  /* stamped */
};

typedef struct ESpec ESpec;

typedef struct ESpecName {
  const char16_t* delimiters; /* NULL: the dot or the slash notation, as the name shows */
  const char16_t* name;
} ESpecName;

typedef struct ESpecRelative {
  const ESpec* base; /* not itself relative */
  const ESpec* path; /* none, a GUID, an entry ID, or a plain or tuned name with its delimiters */
} ESpecRelative;

typedef struct ESpecReferral {
  const Referral* referral;
  const ESpec* entry; /* what to resolve at that server */
} ESpecReferral;

typedef struct ESpecTuned {
  uint32_t count;              /* the RDNs of the name, the tree's included */
  const TIMESTAMP* timeStamps; /* when each was created, root first */
  const char16_t* delimiters;  /* may be NULL, as in ESpecName */
  const char16_t* name;
} ESpecTuned;

typedef struct ESpecStamped {
  const ESpec* entry; /* not relative */
  const TIMESTAMP* timeStamp;
  uint32_t length;
  const void* data;
} ESpecStamped;

/* An entry specifier. It owns nothing that it points to. */
struct ESpec {
  uint32_t type;
  union {
    ESpecName named;
    ESpecRelative relative;
    ESpecReferral referred;
    ESpecTuned tuned;
    GUID guid;
    uint32_t entryID;
    ESpecStamped stamped;
  };
};
VTX_PIN_SIZE(ESpec, 20);

/* The most specifiers that can lie within one another. */
enum { VTX_MAX_ESPEC_DEPTH = 16 };
