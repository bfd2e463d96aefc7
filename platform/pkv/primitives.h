// The standard constructions that the service is made of, over OpenSSL. None of them leaves
// anything in the thread's OpenSSL error queue, which belongs to the host.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include "dsutil/bytes.h"
#include "platform/pkv/pkv.h"

namespace vtx::pkv {

// Either half of an Ed25519 or X25519 key pair.
using Key = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;
using Tag = std::array<uint8_t, 16>;

// What a key or signature is used for. It enters every derivation and every signed message, so that
// nothing made for one purpose is accepted for another.
using Purpose = std::string_view;

// The pieces of a signed message. Where one ends and the next begins is signed too.
struct Message {
  Purpose purpose;
  std::span<const PKVPiece> pieces;
};

inline PKVPiece piece(ByteView bytes) { return {bytes.data(), size32(bytes)}; }

int32_t fillRandom(ByteSpan out);

// scrypt.
int32_t stretchPassword(const PKVSession* session, std::string_view password, ByteView salt,
                        ByteSpan out);

// AES-256-SIV under a key that HKDF-SHA-256 derives from `secret`.
struct Cipher {
  const PKVSession* session;
  Purpose purpose;
  ByteView secret;

  // The output is as long as the input. `header` is authenticated but not encrypted.
  int32_t seal(ByteView header, ByteView plain, Tag& tag, uint8_t* sealed) const;
  int32_t unseal(ByteView header, ByteView sealed, const Tag& tag, uint8_t* plain) const;
};

// Ed25519 over the SHA-512 digest of the message.
int32_t generateSigningKey(Key& secret, Key& verifying);
int32_t sign(const PKVSession* session, const Key& secret, Message message, Signature& signature);
int32_t verify(const PKVSession* session, const Key& verifying, Message message,
               const Signature& signature);

// X25519. `published` receives the public half of `secret`.
int32_t generateAgreementKey(Key& secret, Key& published);
int32_t agree(const Key& secret, const Key& peer, Key& shared, Key& published);

}  // namespace vtx::pkv
