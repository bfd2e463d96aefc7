// Stretching a password is slow by design, and a journey that runs hundreds of times logs in as
// often. The program is linked so that the library's calls of the crypto service's hash come here:
// each password is stretched once, and later calls get the same hash.

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/pkv/pkv.h"

namespace {

constexpr size_t kHashSize = 16;

std::mutex hashesLock;
std::map<std::pair<uint32_t, std::string>, std::array<uint8_t, kHashSize>> hashes;

}  // namespace

extern "C" {

decltype(ATX_HashPassword) __real_ATX_HashPassword;

int32_t __wrap_ATX_HashPassword(PKVSession* session, uint32_t objectID, const char* password,
                                uint8_t* hash) {
  if (session == nullptr) return __real_ATX_HashPassword(session, objectID, password, hash);
  const std::lock_guard lock{hashesLock};
  const auto key = std::pair{objectID, std::string{password != nullptr ? password : ""}};
  if (const auto known = hashes.find(key); known != hashes.end()) {
    std::memcpy(hash, known->second.data(), kHashSize);
    return 0;
  }
  const int32_t error = __real_ATX_HashPassword(session, objectID, password, hash);
  if (error == 0) std::memcpy(hashes[key].data(), hash, kHashSize);
  return error;
}

}  // extern "C"
