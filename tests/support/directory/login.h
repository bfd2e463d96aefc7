// Passwords, keys and who is logged in, in the in-memory directory. It checks all of them for real,
// with the crypto service. The directory is locked for each of these.
#pragma once

#include "tests/support/crypto_peer.h"
#include "tests/support/directory/directory.h"

namespace vtx::test {

// What the servers keep for an entry that can log in; entry.state<Account>().
struct Account {
  // Both follow from Entry::password when they are first needed, as hashing is slow.
  Bytes hash;
  Bytes encryptedPrivateKey;

  bool passwordExpired = false;
  bool mayActForOthers = false;
};

// Whom a connection is authenticated as; connection.state<Client>().
struct Client {
  std::u16string name;  // in full, or "[Public]"; empty before it is authenticated
};

// Makes a key pair, and stores its public key as the entry's "Public Key".
KeyPair giveKeyPair(Directory& directory, Entry& entry);

// The same for the entry of a server, which keeps the private key.
void giveServerKeys(Directory& directory, Entry& entry);

}  // namespace vtx::test
