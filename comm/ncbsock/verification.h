#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/security.h"

namespace vtx {

// An own copy of security information: what the peer of a TLS session is verified against.
class Verification {
 public:
  // `kind` is a SECURITY_INFO_ kind; ERR_INVALID_REQUEST for any other, and for missing data. A
  // failure leaves the value as it was.
  [[nodiscard]] int32_t assign(uint32_t kind, const void* data);

  uint32_t kind() const { return bytes_.empty() ? uint32_t{SECURITY_INFO_NONE} : kind_; }
  explicit operator bool() const { return kind() != SECURITY_INFO_NONE; }

  // As assign() takes it, and as what it is for each of the two kinds.
  const void* data() const { return bytes_.data(); }
  const ConnSecurityInfo& names() const { return *static_cast<const ConnSecurityInfo*>(data()); }
  const char* caFile() const { return static_cast<const char*>(data()); }

  bool operator==(const Verification& other) const {
    return kind() == other.kind() && sameBytes(bytes_, other.bytes_);
  }

 private:
  uint32_t kind_ = SECURITY_INFO_NONE;
  Buffer bytes_;
};

}  // namespace vtx
