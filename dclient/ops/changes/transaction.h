// Collecting the operations of a transaction, and sending them.
#pragma once

#include <array>

#include "vtx/transaction.h"

// A pending transaction: the next request, as far as it is written. It is a DMAlloc block.
struct MOTBUFFER {
  static constexpr uint32_t kCapacity = 65436;

  uint32_t capacity;
  uint8_t* cursor;
  uint8_t* end;
  uint32_t handle;  // VTX_NO_ITERATION until the server has given one
  uint8_t* countField;
  uint32_t recordCount;
  std::array<uint8_t, kCapacity> request;
};
VTX_PIN_SIZE(MOTBUFFER, 24 + MOTBUFFER::kCapacity);

VTX_API decltype(DDCMultiObjectTransaction) DCMultiObjectTransaction;
VTX_API decltype(DDCMultiObjectTransactionQuery) DCMultiObjectTransactionQuery;

// DDCMultiObjectTransaction for the operations that have a record on the wire.
VTX_API int32_t DCPutOperation(ContextHandle context, uint32_t operation, const void* record,
                               DCMOTErrorInfo* errorInfo);

// Makes a buffer that of an empty request. Returns 0.
VTX_API int32_t WPutMOTHeaderV1(MOTBUFFER* buffer, uint32_t handle);

// Sends the buffer and empties it. The server's status goes to `errorInfo`, or without one is the
// result. With an error as the result the transaction is closed, and `*buffer` freed and null.
VTX_API int32_t DCPutMOT(ContextHandle context, MOTBUFFER** buffer, DCMOTErrorInfo* errorInfo);
