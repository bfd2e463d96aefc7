// The key pair with which a server's own object logs in, without a password.
#include "crypto/blob.h"
#include "dclient/auth/identities.h"
#include "dclient/auth/login.h"
#include "dclient/auth/passwords.h"
#include "dclient/auth/var_files.h"
#include "dsutil/time/clock.h"

using namespace vtx;

namespace {

constexpr char kKeyFile[] = ".vtxwskey";

}  // namespace

// The server forgets the old public key, so it hears of the new one only once the private key is
// safe on the disk.
int32_t DDCCreateObjectKeyPair(ContextHandle context) {
  NewKeyPair pair;
  VTX_TRY(pair.generate());
  StagedVarFile file;
  VTX_TRY(file.write(kKeyFile, blobBytes(pair.privateKey.data())));
  VTX_TRY(DCSetPublicKey(context, pair.publicKey.data()));

  const int32_t error = file.commit();
  if (error != 0) file.keep();
  return error;
}

int32_t DDCObjectAuth(ContextHandle context) {
  const uint32_t now = TMTime();
  Secret privateKey;
  VTX_TRY(readVarFile(kKeyFile, privateKey));
  if (!holdsBlob(privateKey)) privateKey.reset();

  EntryLogin login{context};
  VTX_TRY(login.prepare());
  return login.complete(privateKey.data(), now, kValidForEver);
}
