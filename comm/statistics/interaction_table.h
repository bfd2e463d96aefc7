// The inside of the interaction table, for the two files that work on it.
#pragma once

#include <array>

#include "dsutil/sync/critical_section.h"
#include "vtx/address.h"
#include "vtx/socket_address.h"

// Times are seconds up.
struct INTERACTION_T {
  bool inUse;
  TransportType addressType;
  OVP_AddrBuf_t address;
  uint32_t lastConnect;
  uint32_t lastAttempt;
  uint32_t lastSuccess;
  uint32_t successes;
  uint32_t failures;
  uint32_t consecutiveFailures;
  uint32_t users;
  INTERACTION_T* next;  // in the list of attempts, or in the free list
  INTERACTION_T* previous;
};

// Entries come in blocks that stay until the stop, so that an entry keeps its place and a
// connection rarely has to allocate one.
struct InteractionTable {
  static constexpr uint32_t kMaxBlocks = 256;
  static constexpr uint32_t kBlockSize = 128;
  using Block = std::array<INTERACTION_T, kBlockSize>;

  vtx::CriticalSection lock;  // guards the table and every entry; no lock is taken under it
  uint32_t entriesInUse = 0;
  uint32_t blockCount = 0;
  std::array<Block*, kMaxBlocks> blocks{};
  INTERACTION_T* firstFree = nullptr;
  INTERACTION_T* latestAttempt = nullptr;
};

VTX_API InteractionTable interaction;
