#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "platform/rutel/rutel.h"

namespace vtx {
namespace {

constexpr size_t kLargestCache = 16 << 20;
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The contents of the file, which `memory` holds; empty when it cannot be had whole.
std::string_view readCache(const char* path, BIO* memory) {
  const Bio file{BIO_new_file(path, "re"), BIO_free};
  if (!file) return {};
  std::array<char, 4096> block;
  for (int length; (length = BIO_read(file.get(), block.data(), block.size())) > 0;) {
    if (BIO_write(memory, block.data(), length) != length) return {};
    if (BIO_ctrl_pending(memory) > kLargestCache) return {};
  }
  char* text = nullptr;
  const long length = BIO_ctrl(memory, BIO_CTRL_INFO, 0, &text);
  return {text, static_cast<size_t>(length)};
}

// Takes the text up to the next separator, or all of it.
std::string_view takeUntil(std::string_view& text, char separator) {
  const std::string_view taken = text.substr(0, text.find(separator));
  text.remove_prefix(std::min(taken.size() + 1, text.size()));
  return taken;
}

// A surrogate pair carries the bits of a character above the first plane, ten in each half.
constexpr char16_t kHalfMark = 0xFC00;
constexpr char16_t kHighHalf = 0xD800;
constexpr char16_t kLowHalf = 0xDC00;
constexpr int kBitsPerHalf = 10;
constexpr char16_t kHalfBits = (1 << kBitsPerHalf) - 1;
constexpr char32_t kFirstAbovePlane = 0x10000;

char32_t takeCharacter(std::u16string_view& units) {
  const auto isHalf = [&](size_t index, char16_t first) {
    return index < units.size() && (units[index] & kHalfMark) == first;
  };
  const bool pair = isHalf(0, kHighHalf) && isHalf(1, kLowHalf);
  const char32_t character =
      pair ? kFirstAbovePlane + ((units[0] & kHalfBits) << kBitsPerHalf | (units[1] & kHalfBits))
           : units[0];
  units.remove_prefix(pair ? 2 : 1);
  return character;
}

unsigned long foldAscii(unsigned long character) {
  return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
}

bool sameName(std::string_view utf8, std::u16string_view name) {
  while (!utf8.empty() && !name.empty()) {
    unsigned long character = 0;
    const int length = UTF8_getc(reinterpret_cast<const unsigned char*>(utf8.data()),
                                 static_cast<int>(utf8.size()), &character);
    if (length <= 0 || foldAscii(character) != foldAscii(takeCharacter(name))) return false;
    utf8.remove_prefix(length);
  }
  return utf8.empty() && name.empty();
}

bool isLabel(std::string_view line, const char16_t* tree, const char16_t* server,
             const char16_t* certificate) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::count(line.begin(), line.end(), '\t') == 2 && sameName(takeUntil(line, '\t'), tree) &&
         sameName(takeUntil(line, '\t'), server) && sameName(line, certificate);
}

// Trusts the certificate at the very start of `text`. Left to itself the PEM reader would search
// on past a missing or damaged one, and find another server's.
bool trustCertificate(std::string_view text, X509_STORE* store) {
  if (!text.starts_with(kBegin)) return false;
  const size_t end = text.find(kDashes, kBegin.size());
  if (end == std::string_view::npos || !text.substr(end).starts_with(kEnd)) return false;

  const Bio block{BIO_new_mem_buf(text.data(), static_cast<int>(end + kEnd.size())), BIO_free};
  if (!block) return false;
  char noPassword[] = "";  // or a block that claims to be encrypted would prompt for one
  const Certificate certificate{PEM_read_bio_X509(block.get(), nullptr, nullptr, noPassword),
                                X509_free};
  return certificate && X509_STORE_add_cert(store, certificate.get()) == 1;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int SSL_CTX_use_KMO(SSL_CTX* context, const char16_t* certificateName, const char16_t* serverDN,
                    const char16_t* treeName, const char* cacheFile, unsigned /*flags*/) {
  const Bio memory{BIO_new(BIO_s_mem()), BIO_free};
  if (!memory) return 0;

  X509_STORE* store = SSL_CTX_get_cert_store(context);
  bool found = false;
  for (std::string_view rest = readCache(cacheFile, memory.get()); !rest.empty();) {
    if (isLabel(takeUntil(rest, '\n'), treeName, serverDN, certificateName))
      found |= trustCertificate(rest, store);
  }
  // A listed certificate is trusted as it stands, be it a root, an issuer or the server's own.
  return found && X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN) == 1;
}
