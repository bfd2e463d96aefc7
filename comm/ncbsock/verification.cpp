/*
 * Takes a private copy of the data a peer is to be verified against, so that the caller's data
 * need not outlive the call. Names are brought into one uniform form, and a CA file is kept as its
 * path.
 */
#include "comm/ncbsock/verification.h"

#include <algorithm>

namespace vtx {
namespace {

// Whatever follows the terminator becomes zeros, so that equal texts are equal bytes.
template <class Char, size_t kSize>
void copyField(Char (&target)[kSize], const Char* source) {
  // Stops one short of the field's size: "abcdef" in a field of 4 becomes "abc" and a zero.
  size_t length = 0;
  while (length < kSize - 1 && source[length] != 0) ++length;
  std::fill(std::copy_n(source, length, target), std::end(target), Char{});
}

int32_t copyNames(const ConnSecurityInfo& names, Buffer& bytes) {
  VTX_TRY(bytes.allocate(sizeof names));
  auto& copy = *new (bytes.data()) ConnSecurityInfo;
  copyField(copy.certificateName, names.certificateName);
  copyField(copy.serverDN, names.serverDN);
  copyField(copy.treeName, names.treeName);
  // An empty cache file and the default one written out thus give equal bytes.
  copyField(copy.cacheFile, names.cacheFile[0] ? names.cacheFile : VTX_DEFAULT_CERTIFICATE_CACHE);
  return 0;
}

}  // namespace

int32_t Verification::assign(uint32_t kind, const void* data) {
  Buffer bytes;
  if (kind == SECURITY_INFO_NAMES && data != nullptr) {
    VTX_TRY(copyNames(*static_cast<const ConnSecurityInfo*>(data), bytes));
  } else if (kind == SECURITY_INFO_CA_FILE && data != nullptr) {
    VTX_TRY(bytes.assign(byteView(data, std::strlen(static_cast<const char*>(data)) + 1)));
  } else if (kind != SECURITY_INFO_NONE) {
    // Names or a CA file without data end here, too.
    return DSMakeError(ERR_INVALID_REQUEST);
  }
  // Reached only when the copy has succeeded, so a failed call leaves the earlier contents.
  kind_ = kind;
  bytes_ = std::move(bytes);
  return 0;
}

}  // namespace vtx
