/*
 * Builds and counts the shared credential: makeBACredential reports one that is incomplete, and
 * the last unuse deletes it.
 */
#include "dclient/auth/ba_credential.h"

namespace vtx {
namespace {

// Adds a reference of its own and leaves the caller's alone. The constructor keeps it, and
// getOXKCredential releases it to its caller.
OxkReference share(oxk::IOxkCred* credential) {
  if (credential != nullptr) credential->addRef();
  return OxkReference{credential};
}

}  // namespace

int32_t makeBACredential(ByteView blob, oxk::IOxkCred* oxkCredential, BACredentialReference& made) {
  made.reset(new BACredential{blob.data(), size32(blob), oxkCredential});
  // A failed copy leaves the size 0, so 120 bytes asked for and 0 held is an error, while an empty
  // blob counts as whole. After an error `made` may still hold the incomplete object.
  const bool whole = made && made->blob().size() == blob.size();
  return whole ? 0 : DSMakeError(ERR_INSUFFICIENT_MEMORY);
}

}  // namespace vtx

using namespace vtx;

BACredential::BACredential(const void* blob, uint32_t size, oxk::IOxkCred* oxkCredential)
    : oxkCredential_(share(oxkCredential)) {
  if (size != 0) static_cast<void>(blob_.assign(byteView(blob, size)));
}

BACredential::~BACredential() = default;

// Being noexcept, a null from here makes the new expression null, and no constructor runs.
void* BACredential::operator new(size_t size) noexcept { return allocate(size); }

void BACredential::operator delete(void* block) { DMFree(block); }

void BACredential::use() { ++references_; }

void BACredential::unuse() {
  // The decrement is one atomic step, so just one thread sees zero and deletes.
  if (--references_ == 0) delete this;
}

uint32_t BACredential::getOldBACredentialSize() const { return blob_.size(); }

void BACredential::getOldBACredential(void* out) const { copyBytes(out, blob_); }

oxk::IOxkCred* BACredential::getOXKCredential() const {
  return share(oxkCredential_.get()).release();
}
