#include "tests/support/directory/login.h"

#include <ctime>
#include <random>
#include <utility>

#include "tests/support/directory/verb_families.h"

namespace vtx::test {
namespace {

constexpr char16_t kPublicKey[] = u"Public Key";
constexpr char16_t kPublic[] = u"[Public]";
constexpr uint32_t kKeySyntax = 9;
constexpr uint32_t kCredentialLifetime = 3600;

struct Crypto {
  std::shared_ptr<CryptoPeer> peer = std::make_shared<CryptoPeer>();
};

struct ServerKey {
  Bytes privateKey;
};

// Between the verbs of one exchange.
struct Pending {
  std::optional<uint32_t> seed;
  std::optional<uint32_t> challenge;
  std::u16string claimedName;
};

const CryptoPeer& crypto(Directory& directory) { return *directory.state<Crypto>().peer; }

void require(bool condition, int32_t code = ERR_FAILED_AUTHENTICATION) {
  if (!condition) throw Refusal{code};
}

void requireVersion(VerbCall& call, uint32_t version) {
  require(call.request.u32() == version, ERR_INVALID_API_VERSION);
}

uint32_t randomWord() { return std::random_device{}(); }
uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

void setPublicKey(Entry& entry, const Bytes& key) {
  std::erase_if(entry.attributes, [](const Attribute& old) { return old.name == kPublicKey; });
  entry.attributes.push_back({kPublicKey, kKeySyntax, {key}});
}

const Bytes& serverKey(VerbCall& call) {
  return call.server.entryOf(call.server.idOf(call.server.self())).state<ServerKey>().privateKey;
}

// The next item of the request, which is encrypted to the server.
Bytes readSealed(VerbCall& call) {
  const auto plain =
      crypto(call.directory).decryptWithPrivateKey(serverKey(call), call.request.counted());
  require(plain.has_value());
  return *plain;
}

Account& accountOf(VerbCall& call, Entry& entry) {
  Account& account = entry.state<Account>();
  if (account.hash.empty()) {
    require(!entry.password.empty());
    const CryptoPeer& peer = crypto(call.directory);
    account.hash = peer.hashPassword(entry.serial, entry.password.c_str());
    account.encryptedPrivateKey =
        peer.encryptWithSecretKey(account.hash, giveKeyPair(call.directory, entry).privateKey);
  }
  return account;
}

uint32_t seedOf(VerbCall& call) {
  const std::optional<uint32_t>& seed = call.connection.state<Pending>().seed;
  require(seed.has_value());
  return *seed;
}

void checkPassword(VerbCall& call, const Account& account, const Bytes& encryptedSeed) {
  const Bytes seed = Bytes{}.u32(seedOf(call));
  require(encryptedSeed == crypto(call.directory).encryptWithSecretKey(account.hash, seed));
}

void beginLogin(VerbCall& call) {
  requireVersion(call, 0);
  const Entry& entry = call.heldEntry();
  call.reply.u32(entry.serial).u32(call.connection.state<Pending>().seed.emplace(randomWord()));
}

void finishLogin(VerbCall& call) {
  requireVersion(call, 2);
  call.request.u32();
  const Account& account = accountOf(call, call.heldEntry());
  Parser buffer{readSealed(call)};
  const uint32_t nonce = buffer.u32();
  const Bytes pad = buffer.counted();
  const Bytes encryptedSeed = buffer.counted();
  checkPassword(call, account, encryptedSeed);

  Bytes masked = account.encryptedPrivateKey;
  for (size_t i = 0; i < masked.size(); ++i) masked[i] ^= pad.at(i);
  const Bytes answer = Bytes{}.u32(nonce).counted(masked);
  call.reply.u32(now()).u32(now() + kCredentialLifetime);
  call.reply.counted(crypto(call.directory).encryptWithSecretKey(encryptedSeed, answer));
  if (account.passwordExpired) throw Refusal{ERR_PASSWORD_EXPIRED, call.reply};
}

void verifyPassword(VerbCall& call) {
  requireVersion(call, 1);
  const Account& account = accountOf(call, call.heldEntry());
  checkPassword(call, account, readSealed(call));
}

// Leaves the account as it is when the buffer holds no password.
void readNewPassword(Parser& buffer, Account& account) {
  buffer.u32();
  Bytes hash = buffer.counted();
  Bytes encryptedPrivateKey = buffer.counted();
  if (hash.empty()) return;
  account.hash = std::move(hash);
  account.encryptedPrivateKey = std::move(encryptedPrivateKey);
  account.passwordExpired = false;
}

void changePassword(VerbCall& call) {
  requireVersion(call, 0);
  Account& account = accountOf(call, call.heldEntry());
  Parser buffer{readSealed(call)};
  require(buffer.u32() == seedOf(call) && buffer.counted() == account.hash);
  readNewPassword(buffer, account);
}

// Any user may.
void setKeys(VerbCall& call) {
  requireVersion(call, 0);
  Entry& entry = call.heldEntry();
  const std::u16string& client = call.connection.state<Client>().name;
  require(!client.empty() && client != kPublic, ERR_NO_ACCESS);

  Parser buffer{readSealed(call)};
  require(buffer.u32() == 0 && buffer.u32() == seedOf(call) && buffer.u32() == entry.serial);
  readNewPassword(buffer, entry.state<Account>());
  setPublicKey(entry, buffer.counted());
}

std::u16string readClientName(VerbCall& call) {
  if (Parser{call.request}.string() == kPublic) return call.request.string();
  return fullName(call.directory.at(readName(call.request)));
}

void beginAuthentication(VerbCall& call) {
  Pending& pending = call.connection.state<Pending>();
  pending.claimedName = call.request.u32() == 0 ? fullName(call.server.entryOf(call.request.u32()))
                                                : readClientName(call);
  const Bytes nonce = call.request.align().raw(4);
  call.reply.u32(pending.challenge.emplace(randomWord()));
  call.reply.counted(crypto(call.directory).encryptWithPrivateKey(serverKey(call), nonce));
}

// docs/crypto.md has the layout of a credential.
void checkClaim(VerbCall& call, const Entry& entry, const Bytes& credential) {
  Parser fields{credential.slice(6)};
  require(fields.u32() <= now() && now() <= fields.u32());
  fields.u32();
  const size_t optionalSize = fields.u16();
  const size_t nameSize = fields.u16();
  fields.raw(optionalSize + optionalSize % 2);
  const std::u16string name = Parser{Bytes{}.counted(fields.raw(nameSize))}.string();
  require(call.directory.find(u"." + name + u"." + call.directory.root().rdn + u".") == &entry);
}

void checkProof(VerbCall& call, const Entry& entry, uint32_t challenge) {
  const Bytes credential = call.request.align().counted();
  const Bytes proof = call.request.align().counted();
  const Bytes statement =
      Bytes{}.words({0, number(Verb::FinishAuthentication), challenge}).counted(credential);
  const Attribute* key = entry.attribute(kPublicKey);
  require(key != nullptr &&
          crypto(call.directory).verifyProof(statement, key->values.at(0), credential, proof));
  checkClaim(call, entry, credential);
}

void finishAuthentication(VerbCall& call) {
  requireVersion(call, 0);
  const Pending pending = std::exchange(call.connection.state<Pending>(), {});
  require(pending.challenge.has_value());
  const bool hasKey = Parser{call.request}.u32() != 0;
  const Bytes sessionKey = hasKey ? readSealed(call) : call.request.counted().fill(8);
  if (pending.claimedName != kPublic) {
    checkProof(call, call.directory.at(pending.claimedName), *pending.challenge);
  }
  call.connection.state<Client>().name = pending.claimedName;
  call.connection.setSessionKey(sessionKey);
}

void impersonate(VerbCall& call) {
  requireVersion(call, 0);
  std::u16string& name = call.connection.state<Client>().name;
  require(
      !name.empty() && name != kPublic && call.directory.at(name).state<Account>().mayActForOthers,
      ERR_NO_ACCESS);
  name = readClientName(call);
}

void logout(VerbCall& call) {
  call.connection.state<Client>() = {};
  call.connection.setSessionKey({});
  call.connection.setProtection(nullptr);
}

}  // namespace

KeyPair giveKeyPair(Directory& directory, Entry& entry) {
  KeyPair pair = crypto(directory).generateKeyPair();
  setPublicKey(entry, pair.publicKey);
  return pair;
}

void giveServerKeys(Directory& directory, Entry& entry) {
  entry.state<ServerKey>().privateKey = giveKeyPair(directory, entry).privateKey;
}

void addLoginVerbs(Directory& directory) {
  directory.on(Verb::SetKeys, setKeys);
  directory.on(Verb::ChangePassword, changePassword);
  directory.on(Verb::VerifyPassword, verifyPassword);
  directory.on(Verb::BeginLogin, beginLogin);
  directory.on(Verb::FinishLogin, finishLogin);
  directory.on(Verb::BeginAuthentication, beginAuthentication);
  directory.on(Verb::FinishAuthentication, finishAuthentication);
  directory.on(Verb::Logout, logout);
  directory.on(Verb::Impersonate, impersonate);
}

}  // namespace vtx::test
