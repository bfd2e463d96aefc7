// The object identifiers of RFC 5280.
#include "crypto/ber/tags.h"
#include "vtx/ber.h"

using namespace vtx::ber;

// 2.5.29.arc and 1.3.6.1.5.5.7.3.arc. The first two arcs share an octet.
#define VTX_EXTENSION(arc) \
  { kObjectIdentifier, 3, 2 * 40 + 5, 29, arc }
#define VTX_KEY_PURPOSE(arc) \
  { kObjectIdentifier, 8, 1 * 40 + 3, 6, 1, 5, 5, 7, 3, arc }

const uint8_t KASN1_OID_ce_subjectDirectoryAttributes[] = VTX_EXTENSION(9);
const uint8_t KASN1_OID_ce_subjectKeyIdentifier[] = VTX_EXTENSION(14);
const uint8_t KASN1_OID_ce_keyUsage[] = VTX_EXTENSION(15);
const uint8_t KASN1_OID_ce_privateKeyUsagePeriod[] = VTX_EXTENSION(16);
const uint8_t KASN1_OID_ce_subjectAlternativeName[] = VTX_EXTENSION(17);
const uint8_t KASN1_OID_ce_issuerAlternativeName[] = VTX_EXTENSION(18);
const uint8_t KASN1_OID_ce_basicConstraints[] = VTX_EXTENSION(19);
const uint8_t KASN1_OID_ce_cRLNumber[] = VTX_EXTENSION(20);
const uint8_t KASN1_OID_ce_reasonCode[] = VTX_EXTENSION(21);
const uint8_t KASN1_OID_ce_instructionCode[] = VTX_EXTENSION(23);
const uint8_t KASN1_OID_ce_invalidityDate[] = VTX_EXTENSION(24);
const uint8_t KASN1_OID_ce_deltaCRLIndicator[] = VTX_EXTENSION(27);
const uint8_t KASN1_OID_ce_issuingDistributionPoint[] = VTX_EXTENSION(28);
const uint8_t KASN1_OID_ce_certificateIssuer[] = VTX_EXTENSION(29);
const uint8_t KASN1_OID_ce_nameConstraints[] = VTX_EXTENSION(30);
const uint8_t KASN1_OID_ce_cRLDistributionPoints[] = VTX_EXTENSION(31);
const uint8_t KASN1_OID_ce_certificatePolicies[] = VTX_EXTENSION(32);
const uint8_t KASN1_OID_ce_policyMappings[] = VTX_EXTENSION(33);
const uint8_t KASN1_OID_ce_authorityKeyIdentifier[] = VTX_EXTENSION(35);
const uint8_t KASN1_OID_ce_policyConstraints[] = VTX_EXTENSION(36);
const uint8_t KASN1_OID_ce_extendedKeyUsage[] = VTX_EXTENSION(37);

const uint8_t* const KASN1_x509_ce_array[] = {
    KASN1_OID_ce_subjectDirectoryAttributes,
    KASN1_OID_ce_subjectKeyIdentifier,
    KASN1_OID_ce_keyUsage,
    KASN1_OID_ce_privateKeyUsagePeriod,
    KASN1_OID_ce_subjectAlternativeName,
    KASN1_OID_ce_issuerAlternativeName,
    KASN1_OID_ce_basicConstraints,
    KASN1_OID_ce_cRLNumber,
    KASN1_OID_ce_reasonCode,
    KASN1_OID_ce_instructionCode,
    KASN1_OID_ce_invalidityDate,
    KASN1_OID_ce_deltaCRLIndicator,
    KASN1_OID_ce_issuingDistributionPoint,
    KASN1_OID_ce_certificateIssuer,
    KASN1_OID_ce_nameConstraints,
    KASN1_OID_ce_cRLDistributionPoints,
    KASN1_OID_ce_certificatePolicies,
    KASN1_OID_ce_policyMappings,
    KASN1_OID_ce_authorityKeyIdentifier,
    KASN1_OID_ce_policyConstraints,
    KASN1_OID_ce_extendedKeyUsage,
    nullptr,
};

const uint8_t KASN1_OID_kp_serverAuth[] = VTX_KEY_PURPOSE(1);
const uint8_t KASN1_OID_kp_clientAuth[] = VTX_KEY_PURPOSE(2);
const uint8_t KASN1_OID_kp_codeSigning[] = VTX_KEY_PURPOSE(3);
const uint8_t KASN1_OID_kp_emailProtection[] = VTX_KEY_PURPOSE(4);
const uint8_t KASN1_OID_kp_ipsecEndSystem[] = VTX_KEY_PURPOSE(5);
const uint8_t KASN1_OID_kp_ipsecTunnel[] = VTX_KEY_PURPOSE(6);
const uint8_t KASN1_OID_kp_ipsecUser[] = VTX_KEY_PURPOSE(7);
const uint8_t KASN1_OID_kp_timeStamping[] = VTX_KEY_PURPOSE(8);

const uint8_t* const KASN1_x509_kp_array[] = {
    KASN1_OID_kp_serverAuth,      KASN1_OID_kp_clientAuth,     KASN1_OID_kp_codeSigning,
    KASN1_OID_kp_emailProtection, KASN1_OID_kp_ipsecEndSystem, KASN1_OID_kp_ipsecTunnel,
    KASN1_OID_kp_ipsecUser,       KASN1_OID_kp_timeStamping,   nullptr,
};
