#pragma once

#include <atomic>

#include "comm/identity/credential.h"
#include "dsutil/memory/buffer.h"
#include "vtx/rct_module.h"

namespace vtx {

struct ReleaseOxkCredential {
  void operator()(oxk::IOxkCred* credential) const { credential->release(); }
};

// One reference to a credential of the RCT modules, dropped by scope.
using OxkReference = std::unique_ptr<oxk::IOxkCred, ReleaseOxkCredential>;

}  // namespace vtx

// The credential of a directory identity: a copy of its identity blob (see identity_blob.h) and
// perhaps a credential of the RCT modules. It never changes, so threads share it without a lock.
class VTX_CLASS BACredential final : public vtx::LibraryCredential {
 public:
  // Starts with one reference. When memory runs out `new` gives null, or an object whose blob has
  // the size 0.
  BACredential(const void* blob, uint32_t size, oxk::IOxkCred* oxkCredential);
  ~BACredential() override;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block);

  void use() override;
  void unuse() override;

  uint32_t getOldBACredentialSize() const;
  void getOldBACredential(void* out) const;
  // With a reference for the caller; null when there is none.
  oxk::IOxkCred* getOXKCredential() const;

  vtx::ByteView blob() const { return blob_; }
  bool hasOXKCredential() const { return oxkCredential_ != nullptr; }

 private:
  std::atomic<int32_t> references_{1};
  vtx::Secret blob_;
  vtx::OxkReference oxkCredential_;
};
VTX_PIN_SIZE(BACredential, 20);

namespace vtx {

using BACredentialReference = std::unique_ptr<BACredential, UnuseCredential>;

[[nodiscard]] int32_t makeBACredential(ByteView blob, oxk::IOxkCred* oxkCredential,
                                       BACredentialReference& made);

}  // namespace vtx
