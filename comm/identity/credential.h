#pragma once

#include <memory>

#include "vtx/api.h"

// What an identity proves itself with. It counts its references and deletes itself with the last.
// Hosts implement this too, so the order of the virtual functions is fixed.
class VTX_CLASS ICredential {
 public:
  virtual void use() = 0;
  virtual void unuse() = 0;
  virtual ~ICredential() = default;
};

namespace vtx {

struct UnuseCredential {
  void operator()(ICredential* credential) const { credential->unuse(); }
};

// One reference to a credential, dropped by scope.
using CredentialReference = std::unique_ptr<ICredential, UnuseCredential>;

// Takes a further reference. Null stays null.
inline CredentialReference useCredential(ICredential* credential) {
  if (credential != nullptr) credential->use();
  return CredentialReference{credential};
}

}  // namespace vtx
