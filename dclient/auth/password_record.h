// A simple password as the authentication service stores it.
#pragma once

#include "dsutil/memory/buffer.h"
#include "vtx/password_modules.h"

// The KIRU_PASSWORD_ type that a password's prefix in braces names; -1 for an unknown prefix.
VTX_API int32_t GetPasswordHashType(const char* password);

// Decodes Base64 and puts a zero byte behind the bytes; `out` has as much room as `text` takes.
// Padding ends the data: what follows it is not read, so that a newline may end the text. Returns
// 0, or -1 for a character outside the alphabet or a last group cut short before the padding; the
// whole groups before the fault are decoded then.
VTX_API int32_t DCb64tobin(uint8_t* out, const char* text, uint32_t* length);

namespace vtx {

class PasswordRecord {
 public:
  // ERR_BAD_PASSWORD for an unknown prefix, and for Base64 that is malformed or too long.
  [[nodiscard]] int32_t build(const char* password);

  // The type, the password or its hash, and a zero byte.
  ByteView bytes() const { return ByteView{bytes_}.first(length_ + kFrameSize); }

 private:
  static constexpr size_t kFrameSize = 2;

  SecretArray<256> bytes_;
  size_t length_ = 0;
};

}  // namespace vtx
