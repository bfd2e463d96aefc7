/*
 * Drives the BER reader and writer with hand-written octets and then with real certificates. The
 * helpers call each function in several ways, measuring first and then copying, pointing or
 * encoding, and require the results to agree. roundTrip is the strictest path: it decodes by a
 * field template and must get the very same input back from the encoder. The X509 tests take
 * OpenSSL as the reference, for object identifiers and for the parts of each root certificate on
 * the machine.
 */
#include "vtx/ber.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "dsutil/bytes.h"
#include "tests/support/bytes.h"

namespace vtx::test {
namespace {

using Values = std::vector<Bytes>;

// In a block of its own, so that a read past the end shows under the sanitizer.
uint32_t lengthOf(const Bytes& input) {
  const Bytes exact = input.slice(0);
  return KASN1_lengthBER(exact.data(), size32(exact));
}

Bytes contentsOf(const Bytes& element) {
  KASN1Slot slot{};
  // With no buffer in the slot this only measures, and the length it leaves is then the room
  // offered to the second call.
  EXPECT_EQ(KASN1_decodeBERLen(element.data(), size32(element), &slot), 0);
  Bytes contents(slot.length);
  slot.data = contents.data();
  EXPECT_EQ(KASN1_decodeBER(element.data(), &slot), 0);
  return contents;
}

// The elements that lie one after another in `contents`.
Values split(Bytes contents) {
  Values elements;
  // Ends on empty input, but also on an element that is broken or cut short. The check after the
  // loop tells the two apart, as leftover bytes make it fail.
  while (const uint32_t length = lengthOf(contents)) {
    elements.push_back(contents.slice(0, length));
    contents = contents.slice(length);
  }
  EXPECT_EQ(contents, Bytes{});
  return elements;
}

// Asks an encoder for the size, offers it one byte too few, and then enough.
template <class Encode>
Bytes encoded(Encode encode) {
  uint32_t needed = UINT32_MAX;
  EXPECT_EQ(encode(nullptr, &needed), 0);
  // A filler byte makes any write by the refused call visible.
  const Bytes untouched(needed, 0xEE);
  Bytes output = untouched;
  uint32_t size = needed - 1;
  // Too little room is no error for the encoders: they return 0, report the size and write
  // nothing. Callers have to compare sizes to know whether they got any output.
  EXPECT_EQ(encode(output.data(), &size), 0);
  EXPECT_TRUE(size == needed && output == untouched);
  EXPECT_EQ(encode(output.data(), &size), 0);
  return output;
}

size_t fieldCount(const KASN1Field* fields) {
  size_t count = 0;
  while (fields[count].flag != KASN1_END) ++count;
  return count;
}

// Decodes by pointing and by copying, which must agree.
Values decoded(const Bytes& input, const KASN1Field* fields) {
  const size_t count = fieldCount(fields);
  // The length of 77 is there to be overwritten: a field that is absent must come back with length
  // 0, not with what the slot held before.
  std::vector<KASN1Slot> pointing(count, {nullptr, 77});
  EXPECT_EQ(KASN1_decodePtr(input.data(), pointing.data(), fields), 0);

  // No field can be longer than the whole input, so each buffer is certain to have enough room.
  Values values(count, Bytes(input.size()));
  std::vector<KASN1Slot> copying;
  for (Bytes& value : values) copying.push_back({value.data(), size32(value)});
  EXPECT_EQ(KASN1_decode(input.data(), copying.data(), fields), 0);
  for (size_t index = 0; index < count; ++index) {
    // The decoder turned the slot's length from the room available into the bytes used.
    values[index].resize(copying[index].length);
    EXPECT_EQ(values[index], Bytes(pointing[index].data, pointing[index].length));
  }
  return values;
}

// The same, and the values must encode back to the input.
Values roundTrip(const Bytes& input, const KASN1Field* fields) {
  Values values = decoded(input, fields);
  std::vector<KASN1Slot> slots;
  for (Bytes& value : values) slots.push_back({value.data(), size32(value)});
  EXPECT_EQ(encoded([&](void* buffer, uint32_t* size) {
              return KASN1_encode(slots.data(), buffer, size, fields);
            }),
            input);
  return values;
}

// Opens depth sequences of indefinite length and closes each with two zero octets: a depth of 2
// gives 30 80 30 80 00 00 00 00.
Bytes nested(size_t depth) {
  Bytes input;
  for (size_t level = 0; level < depth; ++level) input.be16(0x3080);
  return input.fill(2 * depth);
}

TEST(Ber, DecodesEveryFormOfElementButNoPrefixOfOne) {
  // Length octets may have leading zeros, and a bit string loses its octet of unused bits from the
  // contents. The tag number in 87FFFFFF7E is 0x7FFFFFFE, the highest one accepted. In the
  // indefinite sequence the zeros inside the 04 element and those that close A080 must not end the
  // outer element; only the last pair does, and it is not part of the contents. 32 levels of
  // nesting are still allowed.
  const std::pair<Bytes, Bytes> cases[] = {
      {hex("02 01 05"), hex("05")},
      {hex("05 00"), {}},
      {hex("02 81 01 05"), hex("05")},
      {hex("04 84 00000002 0102"), hex("0102")},
      {hex("03 02 00 FF"), hex("FF")},
      {hex("23 02 00 FF"), hex("FF")},
      {hex("5F 8100 01 07"), hex("07")},
      {hex("1F 87FFFFFF7E 01 07"), hex("07")},
      {hex("30 80 0402 0000 A080 020100 0000 0000"), hex("0402 0000 A080 020100 0000")},
      {nested(32), nested(31)},
  };
  for (const auto& [element, contents] : cases) {
    SCOPED_TRACE(element);
    // The three bytes added must not count. After an indefinite length they look like yet another
    // end marker.
    EXPECT_EQ(lengthOf(Bytes{element}.fill(3)), element.size());
    EXPECT_EQ(KASN1_computeLengthBER(element.data()), element.size());
    EXPECT_EQ(contentsOf(element), contents);
    for (size_t size = 0; size < element.size(); ++size) {
      EXPECT_EQ(lengthOf(element.slice(0, size)), 0u) << size;
    }
  }
}

TEST(Ber, RefusesWhatIsMalformedOrBeyondItsBounds) {
  // In order: five length octets, even for a small value; a length far past the input; a bit
  // string without its octet of unused bits; tag number 0x7FFFFFFF; an indefinite length on a
  // primitive element; an inner element whose 6 header octets plus 0xFFFFFFFA would wrap to 0 in
  // 32 bits; and one level more than the 32 allowed.
  for (const Bytes& input : {hex("04 85 0000000001 07"), hex("04 84 FFFFFFFF 07"), hex("03 00"),
                             hex("1F 87FFFFFF7F 01 07"), hex("04 80 0000"),
                             hex("30 80 0484FFFFFFFA 0000"), nested(33)}) {
    KASN1Slot slot{};
    EXPECT_EQ(KASN1_decodeBERLen(input.data(), size32(input), &slot), -1) << input;
  }
}

TEST(Ber, OnlyMeasuresAValueThatDoesNotFit) {
  const Bytes input = hex("30 09 0603 551D0F 0402 0102");
  std::array<uint8_t, 4> room{};
  // The identifier is delivered with its header, 5 bytes for 4 of room, and the octet string
  // without, 2 bytes for 1. The middle field is absent and gives 0. Decoding still succeeds, so a
  // caller must compare lengths before using the data.
  KASN1Slot slots[] = {{room.data(), 4}, {room.data(), 4}, {room.data(), 1}};
  EXPECT_EQ(KASN1_decodeLen(input.data(), size32(input), slots, KASN1_ExtensionField), 0);
  EXPECT_THAT((std::array{slots[0].length, slots[1].length, slots[2].length}),
              testing::ElementsAre(5, 0, 2));
  EXPECT_THAT(room, testing::Each(0));
}

TEST(Ber, ComparesIdentifierAndContents) {
  // The form of the length does not matter, but the octet of unused bits does: 00 F0 and 04 F0
  // differ although both have F0 as contents. The 85 in the last row already announces more length
  // octets than are accepted, so it can be refused without reading further.
  const std::tuple<const char*, const char*, int32_t> cases[] = {
      {"02 01 05", "02 81 01 05", 0},    {"30 02 0500", "30 80 0500 0000", 0},
      {"02 01 05", "04 01 05", 1},       {"02 01 05", "02 01 06", 1},
      {"02 01 05", "02 02 0500", 1},     {"1F 21 00", "1F 22 00", 1},
      {"03 02 00 F0", "03 02 04 F0", 1}, {"02 01 05", "02 85", -1},
  };
  for (const auto& [first, second, expected] : cases) {
    const Bytes a = hex(first);
    const Bytes b = hex(second);
    EXPECT_EQ(KASN1_compareBERLen(a.data(), size32(a), b.data(), size32(b)), expected) << b;
    // The arguments are swapped and the result stays the same, so 1 means different and gives no
    // order.
    EXPECT_EQ(KASN1_compareBER(b.data(), a.data()), expected) << b;
  }
}

TEST(Ber, EncodesLengthsInTheFewestOctets) {
  // The length of a bit string includes the octet of unused bits, so 127 bytes of value count as
  // 128 and need the longer form 81 80. 70000 is 0x011170 and takes three octets.
  const std::pair<uint32_t, Bytes> cases[] = {
      {0, hex("04 00")},      {127, hex("04 7F")},       {128, hex("04 81 80")},
      {255, hex("04 81 FF")}, {256, hex("04 82 0100")},  {70000, hex("04 83 011170")},
      {0, hex("03 01 00")},   {127, hex("03 81 80 00")},
  };
  for (const auto& [length, header] : cases) {
    Bytes value = pattern(length);
    const KASN1Slot slot{value.data(), length};
    const uint8_t tag = header.front();
    EXPECT_EQ(encoded([&](void* buffer, uint32_t* size) {
                return KASN1_encodeBER(&slot, &tag, buffer, size);
              }),
              Bytes{header}.raw(value));
  }

  // No data is read while only the size is asked for, so null pointers with huge lengths will do.
  // 1 << 24 bytes of contents need four length octets, which with the tag and the 84 makes a
  // header of 6.
  KASN1Slot huge[] = {{nullptr, 1 << 24}, {nullptr, 0}};
  uint32_t size = 0;
  EXPECT_EQ(KASN1_encode(huge, nullptr, &size, KASN1_ValidityField), 0);
  EXPECT_EQ(size, (1u << 24) + 6);
  // The contents now add up to UINT32_MAX - 5, and the header of 6 takes the total one past what
  // 32 bits can hold.
  huge[1].length = UINT32_MAX - huge[0].length - 5;
  EXPECT_EQ(KASN1_encode(huge, nullptr, &size, KASN1_ValidityField), -1);
}

TEST(Ber, MatchesElementsToFields) {
  // An optional field whose tag does not match is left empty and the element is tried on the next
  // field. Fields of any type keep their header, as the 05 00 values show, while fields with a
  // known tag usually give just their contents.
  const std::tuple<const KASN1Field*, const char*, Values> cases[] = {
      {KASN1_BasicConstraintsField, "30 00", {{}, {}}},
      {KASN1_BasicConstraintsField, "30 03 020107", {{}, hex("07")}},
      {KASN1_FBParameterField, "30 05 0400 020108", {{}, hex("08")}},
      {KASN1_AccessDescriptionField, "30 06 06012A 860161", {hex("06012A"), hex("860161")}},
      {KASN1_DistributionPointField, "30 09 A00101 810102 A20103", {{1}, {2}, {3}}},
      {KASN1_TBSCertificateField,
       "30 13 020109 0500 0500 0500 0500 0500 A10107 A20108",
       {{}, {9}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {7}, {8}, {}}},
  };
  for (const auto& [fields, input, values] : cases)
    EXPECT_EQ(roundTrip(hex(input), fields), values);

  // The first value is itself of indefinite length and comes back with its end marker. The 0101FF
  // after the last field is skipped, so encoding could not restore this input.
  EXPECT_EQ(decoded(hex("30 80 3080 0000 0500 0101FF 0000"), KASN1_ValidityField),
            (Values{hex("3080 0000"), hex("0500")}));
  // A NULL in place of the sequence counts as one with every field absent.
  EXPECT_EQ(decoded(hex("05 00"), KASN1_BasicConstraintsField), Values(2));
}

TEST(Ber, TellsAWrongTagFromAMissingOrBrokenField) {
  // Only a required field that is present with another tag gives 1. A missing field, a wrong outer
  // tag, and an outer length of 4 or 6 around 5 bytes of contents all give -1.
  const std::pair<const char*, int32_t> cases[] = {
      {"30 05 0400 040108", 1},  {"30 00", -1},
      {"30 02 0400", -1},        {"31 05 0400 020108", -1},
      {"30 04 0400 020108", -1}, {"30 06 0400 020108", -1},
  };
  for (const auto& [digits, expected] : cases) {
    const Bytes input = hex(digits);
    for (const auto decode : {KASN1_decodeLen, KASN1_decodePtrLen}) {
      KASN1Slot slots[2] = {};
      EXPECT_EQ(decode(input.data(), size32(input), slots, KASN1_FBParameterField), expected)
          << input;
    }
  }
}

TEST(Ber, FollowsTheSlotsAndTheTagOfACallersTemplate) {
  // Each entry names its slot, so the order of values need not follow that of the elements: the 02
  // element comes first but lands in slot 1. The closing entry supplies the tag of the enclosing
  // element, here 0x31.
  const KASN1Field fields[] = {{1, 0x02, KASN1_REQUIRED}, {0, 0x04, KASN1_OPTIONAL}, {0, 0x31, -1}};
  EXPECT_EQ(roundTrip(hex("31 06 020101 040102"), fields), (Values{{2}, {1}}));

  KASN1Slot slots[2] = {};
  uint32_t cursor = 9;
  const auto next = [&] {
    int32_t flag = 9;
    uint8_t tag = 9;
    const KASN1Slot* slot = KASN1_getNextField(slots, &flag, &tag, &cursor, fields);
    return std::tuple{slot, flag, tag};
  };
  // A call with nothing but the cursor and the fields rewinds the cursor, which held 9, to the
  // first entry.
  KASN1_getNextField(nullptr, nullptr, nullptr, &cursor, fields);
  EXPECT_THAT(next(), testing::FieldsAre(&slots[1], 0, 0x02));
  EXPECT_THAT(next(), testing::FieldsAre(&slots[0], 1, 0x04));
  EXPECT_THAT(next(), testing::FieldsAre(nullptr, -1, 0x31));
  // Once at the end the cursor stays there, so asking again does not run past the template.
  EXPECT_THAT(next(), testing::FieldsAre(nullptr, -1, 0x31));
}

std::vector<int> nidsOf(const uint8_t* const* identifiers) {
  std::vector<int> nids;
  for (; *identifiers != nullptr; ++identifiers) {
    // d2i_ASN1_OBJECT moves the pointer it is given, so it works on a copy and the array keeps its
    // own.
    const uint8_t* cursor = *identifiers;
    ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &cursor, KASN1_computeLengthBER(cursor));
    nids.push_back(OBJ_obj2nid(object));
    ASN1_OBJECT_free(object);
  }
  return nids;
}

TEST(X509, ObjectIdentifiersAreThoseThatOpenSslKnows) {
  EXPECT_THAT(nidsOf(KASN1_x509_ce_array),
              testing::ElementsAre(
                  NID_subject_directory_attributes, NID_subject_key_identifier, NID_key_usage,
                  NID_private_key_usage_period, NID_subject_alt_name, NID_issuer_alt_name,
                  NID_basic_constraints, NID_crl_number, NID_crl_reason, NID_hold_instruction_code,
                  NID_invalidity_date, NID_delta_crl, NID_issuing_distribution_point,
                  NID_certificate_issuer, NID_name_constraints, NID_crl_distribution_points,
                  NID_certificate_policies, NID_policy_mappings, NID_authority_key_identifier,
                  NID_policy_constraints, NID_ext_key_usage));
  EXPECT_THAT(
      nidsOf(KASN1_x509_kp_array),
      testing::ElementsAre(NID_server_auth, NID_client_auth, NID_code_sign, NID_email_protect,
                           NID_ipsecEndSystem, NID_ipsecTunnel, NID_ipsecUser, NID_time_stamp));
}

void checkExtension(const Bytes& element) {
  const Values extension = roundTrip(element, KASN1_ExtensionField);
  const auto is = [&](const uint8_t* oid) {
    return KASN1_compareBER(extension[0].data(), oid) == 0;
  };
  const Bytes& value = extension[2];
  if (is(KASN1_OID_ce_basicConstraints)) {
    // A root certificate is an authority, so the first field must be there and true, which is FF
    // in DER.
    EXPECT_EQ(roundTrip(value, KASN1_BasicConstraintsField)[0], hex("FF"));
  } else if (is(KASN1_OID_ce_authorityKeyIdentifier)) {
    roundTrip(value, KASN1_AuthorityKeyIdentifierField);
  } else if (is(KASN1_OID_ce_cRLDistributionPoints)) {
    // The extension value is a sequence of points. contentsOf takes off the outer header and split
    // cuts the rest into whole elements, each with the header that the template expects.
    for (const Bytes& point : split(contentsOf(value)))
      roundTrip(point, KASN1_DistributionPointField);
  }
}

void checkCertificate(X509* reference) {
  Bytes certificate(i2d_X509(reference, nullptr));
  // i2d_X509 moves the pointer on by what it writes, so it must not be given the only pointer to
  // the start.
  uint8_t* cursor = certificate.data();
  i2d_X509(reference, &cursor);
  const ASN1_BIT_STRING* signature = nullptr;
  // The signature still belongs to the certificate, so it is not freed here.
  X509_get0_signature(&signature, nullptr, reference);

  const Values parts = roundTrip(certificate, KASN1_SignedField);
  EXPECT_EQ(parts[2], Bytes(signature->data, signature->length));
  roundTrip(parts[1], KASN1_AlgorithmIdentifierField);

  const Values body = roundTrip(parts[0], KASN1_TBSCertificateField);
  roundTrip(body[4], KASN1_ValidityField);
  // A name is a sequence of sets, and each set holds one or more attributes, hence the two levels
  // of splitting.
  for (const Bytes& set : split(contentsOf(body[5]))) {
    for (const Bytes& part : split(contentsOf(set))) roundTrip(part, KASN1_NameField);
  }
  // A certificate without extensions has nothing here to decode, and contentsOf would fail on the
  // empty value.
  const Values extensions = body[9].empty() ? Values{} : split(contentsOf(body[9]));
  EXPECT_EQ(std::ssize(extensions), X509_get_ext_count(reference));
  for (const Bytes& extension : extensions) checkExtension(extension);
}

TEST(X509, TheRootCertificatesDecodeAndEncodeBackByteForByte) {
  size_t count = 0;
  for (const auto& file :
       std::filesystem::directory_iterator{"/usr/share/ca-certificates/mozilla"}) {
    SCOPED_TRACE(file.path());
    BIO* source = BIO_new_file(file.path().c_str(), "r");
    X509* certificate = PEM_read_bio_X509(source, nullptr, nullptr, nullptr);
    BIO_free(source);
    ASSERT_NE(certificate, nullptr);
    checkCertificate(certificate);
    X509_free(certificate);
    ++count;
  }
  // Without a lower bound the test would pass on an empty directory with nothing checked.
  EXPECT_GT(count, 50u);
}

}  // namespace
}  // namespace vtx::test
