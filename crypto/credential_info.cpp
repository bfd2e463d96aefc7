// Reading a credential, the one blob whose layout every crypto service shares.
#include "crypto/blob.h"
#include "crypto/service.h"
#include "dsutil/wire/reader.h"
#include "vtx/names.h"

namespace vtx {
namespace {

constexpr uint8_t kNewestVersion = 1;
constexpr uint8_t kCredentialType = 6;

constexpr size_t kTypeOffset = 4;
constexpr size_t kValidFromOffset = 6;
constexpr size_t kValidToOffset = 10;
constexpr size_t kLengthsOffset = 18;

int32_t readName(const void* credential, WireString& name) {
  Reader reader{blobBytes(credential)};
  const auto firstFieldSize = reader.skip(kLengthsOffset).value<int16_t>();
  const auto nameSize = reader.value<int16_t>();
  if (firstFieldSize < 0 || nameSize <= 0) reader.fail();
  name = reader.skip(firstFieldSize).align(sizeof(char16_t)).text(nameSize);
  return reader.errorAs(ERR_SYSTEM_FAILURE);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t ATGetCredentialInfo(const void* credential, const uint8_t** validFrom,
                            const uint8_t** validTo, char16_t* name) {
  if (credential == nullptr) return DSMakeError(ERR_NO_CREDENTIAL);
  const auto* bytes = static_cast<const uint8_t*>(credential);
  if (bytes[0] > kNewestVersion) return DSMakeError(ERR_CREDENTIAL_VERSION);
  if (bytes[kTypeOffset] != kCredentialType) return DSMakeError(ERR_NOT_A_CREDENTIAL);

  WireString stored;
  VTX_TRY(readName(credential, stored));
  if (name != nullptr) VTX_TRY(stored.copyTo(std::span{name, VTX_MAX_DN_LENGTH + 1}));
  setIfWanted(validFrom, bytes + kValidFromOffset);
  setIfWanted(validTo, bytes + kValidToOffset);
  return 0;
}

int32_t ATFindOptionalData(const void* credential, uint32_t* offset, uint32_t* length) {
  uint32_t unwantedOffset = 0;
  uint32_t unwantedLength = 0;
  return ATBFindItemInCredential(credential, CREDENTIAL_ITEM_OPTIONAL_DATA,
                                 offset != nullptr ? offset : &unwantedOffset,
                                 length != nullptr ? length : &unwantedLength);
}
