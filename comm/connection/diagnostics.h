// The connection table as a host's tools see it.
#pragma once

#include "vtx/address.h"
#include "vtx/module.h"

struct ConnTableInfo {
  uint32_t tableSize;
  uint32_t openConnections;
  uint32_t openSockets;
  uint32_t reserved;
  uint32_t recycled;
  uint32_t refused;
  uint32_t averageRecycleIdle;  // seconds
  uint32_t nextExpiryCheck;     // TMSecondsUp
  int32_t maximum;              // -1: the table has no limit
};
VTX_PIN_SIZE(ConnTableInfo, 36);

// What its pointers lead to lasts only for the callback. Addresses are a port, then an IP address.
struct ConnInfoRecord {
  int32_t entry;
  uint32_t flags;
  int32_t identity;
  int32_t serverNumber;
  uint32_t broadcastWaiting;
  uint32_t maxPacketSize;
  uint32_t lastAccess;  // seconds since 1970, UTC
  uint32_t receiveTimeoutMs;
  uint32_t baseRoundTripMs;
  uint32_t requestsSent;
  uint32_t repliesReceived;
  uint32_t requestBytes;
  uint32_t replyBytes;
  uint32_t moduleCount;
  OVP_ModHandle_t* const* modules;
  const uint32_t* useCounts;
  uint32_t expirationInterval;  // seconds; 0 for the default
  TransportType type;
  uint32_t addressLength;
  const uint8_t* address;
  uint32_t localAddressLength;  // 0 when it cannot be read
  const uint8_t* localAddress;
  // Only IPX has separate sockets for these, so they are always absent.
  uint32_t watchdogAddressLength;
  const uint8_t* watchdogAddress;
  uint32_t broadcastAddressLength;
  const uint8_t* broadcastAddress;
};
VTX_PIN_SIZE(ConnInfoRecord, 104);

using ConnInfoCallback = int32_t (*)(const ConnInfoRecord* record, void* user);

VTX_API int32_t NCConnTableInfo(ConnTableInfo* info);

// Calls back for each connection from entry `first` (-1 is 0) on, until a result is not 0, and
// returns that result. The callback runs under no lock.
VTX_API int32_t NCConnectionInfoToCB(ConnInfoCallback callback, void* user, int32_t first);

// Traces the table and its statistics.
VTX_API int32_t NCDisplayConnTable(bool commaSeparated);
