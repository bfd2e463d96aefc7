// The constructed values of RFC 5280.
#include "crypto/ber/tags.h"
#include "vtx/ber.h"

using namespace vtx::ber;

constexpr KASN1Field kEndOfSequence{0, kSequence, KASN1_END};

const KASN1Field KASN1_SignedField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, KASN1_ANY, KASN1_REQUIRED},
    {2, kBitString, KASN1_REQUIRED},
    kEndOfSequence,
};

const KASN1Field KASN1_TBSCertificateField[] = {
    {0, constructedTag(0), KASN1_OPTIONAL},  // version
    {1, kInteger, KASN1_REQUIRED},           // serialNumber
    {2, KASN1_ANY, KASN1_REQUIRED},          // signature
    {3, KASN1_ANY, KASN1_REQUIRED},          // issuer
    {4, KASN1_ANY, KASN1_REQUIRED},          // validity
    {5, KASN1_ANY, KASN1_REQUIRED},          // subject
    {6, KASN1_ANY, KASN1_REQUIRED},          // subjectPublicKeyInfo
    {7, constructedTag(1), KASN1_OPTIONAL},  // issuerUniqueID
    {8, constructedTag(2), KASN1_OPTIONAL},  // subjectUniqueID
    {9, constructedTag(3), KASN1_OPTIONAL},  // extensions
    kEndOfSequence,
};

const KASN1Field KASN1_AlgorithmIdentifierField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, KASN1_ANY, KASN1_OPTIONAL},
    kEndOfSequence,
};

const KASN1Field KASN1_ValidityField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, KASN1_ANY, KASN1_REQUIRED},
    kEndOfSequence,
};

const KASN1Field KASN1_NameField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, KASN1_ANY, KASN1_REQUIRED},
    kEndOfSequence,
};

const KASN1Field KASN1_AccessDescriptionField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, KASN1_ANY, KASN1_REQUIRED},
    kEndOfSequence,
};

const KASN1Field KASN1_ExtensionField[] = {
    {0, KASN1_ANY, KASN1_REQUIRED},
    {1, kBoolean, KASN1_OPTIONAL},
    {2, kOctetString, KASN1_REQUIRED},
    kEndOfSequence,
};

const KASN1Field KASN1_BasicConstraintsField[] = {
    {0, kBoolean, KASN1_OPTIONAL},
    {1, kInteger, KASN1_OPTIONAL},
    kEndOfSequence,
};

const KASN1Field KASN1_AuthorityKeyIdentifierField[] = {
    {0, primitiveTag(0), KASN1_OPTIONAL},
    {1, constructedTag(1), KASN1_OPTIONAL},
    {2, primitiveTag(2), KASN1_OPTIONAL},
    kEndOfSequence,
};

const KASN1Field KASN1_DistributionPointField[] = {
    {0, constructedTag(0), KASN1_OPTIONAL},
    {1, primitiveTag(1), KASN1_OPTIONAL},
    {2, constructedTag(2), KASN1_OPTIONAL},
    kEndOfSequence,
};

const KASN1Field KASN1_FBParameterField[] = {
    {0, kOctetString, KASN1_REQUIRED},
    {1, kInteger, KASN1_REQUIRED},
    kEndOfSequence,
};
