/* A small codec for the Basic Encoding Rules of ASN.1 (X.690), with templates for X.509
 * certificates (RFC 5280). It allocates nothing and needs no start of the library.
 *
 * A function that is given the input's size reads nothing beyond it and is safe on any bytes. Its
 * twin without a size believes the lengths it reads: use that only on what is known to be whole.
 * An element cannot be decoded when it is cut short, has more than four octets of length or a tag
 * number of 2^31 - 1 or more, or nests more than 32 indefinite lengths.
 *
 * The contents of a BIT STRING (0x03 or 0x23) are taken to be whole octets: decoding leaves the
 * unused-bits octet out, and encoding writes it as 0. Input and output must not overlap. */
#pragma once

#include "vtx/api.h"

/* Results other than 0. */
enum { KASN1_INVALID = -1, KASN1_MISMATCH = 1 };

/* A value. For the functions that copy into it, `length` is the capacity of `data` on entry and
 * the value's length on return. A value that does not fit, or has NULL to go to, is only measured,
 * which is no error: compare the length with the capacity before using the data. */
typedef struct KASN1Slot {
  void* data;
  uint32_t length;
} KASN1Slot;
VTX_PIN_SIZE(KASN1Slot, 8);

enum { KASN1_END = -1, KASN1_REQUIRED = 0, KASN1_OPTIONAL = 1 };

/* The tag of a field that may be any element. Its slot holds the whole element, where that of a
 * field with a tag holds the contents. */
enum { KASN1_ANY = 0 };

/* One field of a constructed value. A template is an array of them that ends with the flag
 * KASN1_END and the tag of the whole value. */
typedef struct KASN1Field {
  uint32_t slot; /* an index into the slots */
  uint8_t tag;   /* the one identifier octet, or KASN1_ANY */
  int32_t flag;  /* KASN1_REQUIRED, KASN1_OPTIONAL or KASN1_END */
} KASN1Field;
VTX_PIN_SIZE(KASN1Field, 12);

/* Single elements */

/* The length of the whole element at `data`; 0 when it cannot be decoded. */
VTX_API uint32_t KASN1_lengthBER(const void* data, uint32_t size);
VTX_API uint32_t KASN1_computeLengthBER(const void* data);

/* 0 when two elements have the same identifier and contents, in whatever form their lengths are;
 * else KASN1_MISMATCH, or KASN1_INVALID when one cannot be decoded. */
VTX_API int32_t KASN1_compareBERLen(const void* first, uint32_t firstSize, const void* second,
                                    uint32_t secondSize);
VTX_API int32_t KASN1_compareBER(const void* first, const void* second);

/* Copies an element's contents. Returns 0 or KASN1_INVALID. */
VTX_API int32_t KASN1_decodeBERLen(const void* data, uint32_t size, KASN1Slot* contents);
VTX_API int32_t KASN1_decodeBER(const void* data, KASN1Slot* contents);

/* Encodes an element with the one identifier octet `*tag`. `*size` is the buffer's capacity on
 * entry and the element's length on return; a buffer that is NULL or too small is left alone.
 * Returns 0, or KASN1_INVALID when that length does not fit 32 bits. */
VTX_API int32_t KASN1_encodeBER(const KASN1Slot* contents, const uint8_t* tag, void* buffer,
                                uint32_t* size);

/* Constructed values */

/* Copies the fields of a value into their slots. An optional field that is absent has length 0, and
 * elements after the last field are ignored. Returns 0; KASN1_MISMATCH when a required field has
 * another tag; KASN1_INVALID when one is missing, when an element cannot be decoded, or when the
 * value has contents and a tag other than the template's. */
VTX_API int32_t KASN1_decodeLen(const void* data, uint32_t size, KASN1Slot* slots,
                                const KASN1Field* fields);
VTX_API int32_t KASN1_decode(const void* data, KASN1Slot* slots, const KASN1Field* fields);

/* The same, but the slots are made to point into the input, or to NULL for an absent field. */
VTX_API int32_t KASN1_decodePtrLen(const void* data, uint32_t size, KASN1Slot* slots,
                                   const KASN1Field* fields);
VTX_API int32_t KASN1_decodePtr(const void* data, KASN1Slot* slots, const KASN1Field* fields);

/* Encodes a value from its slots, without the optional fields of length 0. The buffer, the size
 * and the result are as for KASN1_encodeBER. */
VTX_API int32_t KASN1_encode(const KASN1Slot* slots, void* buffer, uint32_t* size,
                             const KASN1Field* fields);

/* Walks a template. With NULL for `slots`, `flag` and `tag` it resets `*cursor`. Otherwise it gives
 * the next field's slot, flag and tag, and at the end NULL with those of the closing record. */
VTX_API KASN1Slot* KASN1_getNextField(KASN1Slot* slots, int32_t* flag, uint8_t* tag,
                                      uint32_t* cursor, const KASN1Field* fields);

/* Templates. Each is a SEQUENCE whose fields take the slots from 0 on; [optional] ones are in
 * brackets, and a * marks those that are KASN1_ANY. */

/* signed part*, algorithm*, signature */
VTX_API const KASN1Field KASN1_SignedField[];
/* [version], serial number, algorithm*, issuer*, validity*, subject*, public key*,
 * [issuer's ID], [subject's ID], [extensions] */
VTX_API const KASN1Field KASN1_TBSCertificateField[];
/* identifier*, [parameters*] */
VTX_API const KASN1Field KASN1_AlgorithmIdentifierField[];
/* not before*, not after* */
VTX_API const KASN1Field KASN1_ValidityField[];
/* One part of a name: type*, value* */
VTX_API const KASN1Field KASN1_NameField[];
/* method*, location* */
VTX_API const KASN1Field KASN1_AccessDescriptionField[];
/* identifier*, [critical], value */
VTX_API const KASN1Field KASN1_ExtensionField[];
/* [is a CA], [path length] */
VTX_API const KASN1Field KASN1_BasicConstraintsField[];
/* [key identifier], [issuer], [serial number] */
VTX_API const KASN1Field KASN1_AuthorityKeyIdentifierField[];
/* [name], [reasons], [issuer of the CRL] */
VTX_API const KASN1Field KASN1_DistributionPointField[];
/* an OCTET STRING, an INTEGER */
VTX_API const KASN1Field KASN1_FBParameterField[];

/* Object identifiers, each a whole element: certificate extensions, then extended key usages. */

VTX_API const uint8_t KASN1_OID_ce_subjectDirectoryAttributes[];
VTX_API const uint8_t KASN1_OID_ce_subjectKeyIdentifier[];
VTX_API const uint8_t KASN1_OID_ce_keyUsage[];
VTX_API const uint8_t KASN1_OID_ce_privateKeyUsagePeriod[];
VTX_API const uint8_t KASN1_OID_ce_subjectAlternativeName[];
VTX_API const uint8_t KASN1_OID_ce_issuerAlternativeName[];
VTX_API const uint8_t KASN1_OID_ce_basicConstraints[];
VTX_API const uint8_t KASN1_OID_ce_cRLNumber[];
VTX_API const uint8_t KASN1_OID_ce_reasonCode[];
VTX_API const uint8_t KASN1_OID_ce_instructionCode[];
VTX_API const uint8_t KASN1_OID_ce_invalidityDate[];
VTX_API const uint8_t KASN1_OID_ce_deltaCRLIndicator[];
VTX_API const uint8_t KASN1_OID_ce_issuingDistributionPoint[];
VTX_API const uint8_t KASN1_OID_ce_certificateIssuer[];
VTX_API const uint8_t KASN1_OID_ce_nameConstraints[];
VTX_API const uint8_t KASN1_OID_ce_cRLDistributionPoints[];
VTX_API const uint8_t KASN1_OID_ce_certificatePolicies[];
VTX_API const uint8_t KASN1_OID_ce_policyMappings[];
VTX_API const uint8_t KASN1_OID_ce_authorityKeyIdentifier[];
VTX_API const uint8_t KASN1_OID_ce_policyConstraints[];
VTX_API const uint8_t KASN1_OID_ce_extendedKeyUsage[];

VTX_API const uint8_t KASN1_OID_kp_serverAuth[];
VTX_API const uint8_t KASN1_OID_kp_clientAuth[];
VTX_API const uint8_t KASN1_OID_kp_codeSigning[];
VTX_API const uint8_t KASN1_OID_kp_emailProtection[];
VTX_API const uint8_t KASN1_OID_kp_ipsecEndSystem[];
VTX_API const uint8_t KASN1_OID_kp_ipsecTunnel[];
VTX_API const uint8_t KASN1_OID_kp_ipsecUser[];
VTX_API const uint8_t KASN1_OID_kp_timeStamping[];

/* The identifiers of each kind in that order, and then NULL. */
VTX_API const uint8_t* const KASN1_x509_ce_array[];
VTX_API const uint8_t* const KASN1_x509_kp_array[];
