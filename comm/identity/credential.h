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

// The base of the credentials that the library makes itself. Only these does the stop let go of:
// a host's or a module's may lie in code that is unloaded by then.
class LibraryCredential : public ICredential {};

inline bool isLibraryCredential(ICredential* credential) {
  return dynamic_cast<LibraryCredential*>(credential) != nullptr;
}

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
