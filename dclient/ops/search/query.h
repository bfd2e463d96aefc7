// What searches and iterators share: the options of a request, and the entries of its reply.
#pragma once

#include "dclient/core/messages/message_writer.h"
#include "dclient/ops/values/syntax.h"
#include "vtx/search.h"

namespace vtx {

// What one request asks for: a filter's fields, or the defaults where there is none.
struct Query {
  Query(ContextHandle context, const DCSearchFilter* filter);

  // Asks for extended replica pointers if the selection does.
  void offerExtendedReplicas();

  // Tells an exported writer's caller what was chosen. Outputs may be null.
  void report(uint32_t* extendedReplicas, uint32_t* chosenMask, uint32_t* chosenInfoType) const;

  uint32_t flags;
  uint32_t scope = SEARCH_SCOPE_ENTRY;
  uint32_t number = UINT32_MAX;
  uint32_t mask = ENTRY_DN;
  uint32_t infoType = INFO_VALUES;
  DCAttributeSelection selection{};
  ReplicaForm replicas = ReplicaForm::Plain;
};

// Where found entries go. Either callback may be null.
struct Recipient {
  DCEntryCallback onEntry;
  DCValueCallback onValue;
  void* user;
};

// How the delivery of one entry ended. At most one of the three is not 0.
struct EntryOutcome {
  int32_t decoding = 0;
  int32_t entryCallback = 0;
  int32_t valueCallback = 0;

  int32_t result() const { return decoding | entryCallback | valueCallback; }
};

// Reads what leads the entries of a reply and returns their number. Errors are left in the reader.
uint32_t readEntryCount(Reader& reply, const Query& query);

// Decodes the next entry, and then each of its values, into `area` and hands them over.
EntryOutcome deliverEntry(ContextHandle context, Reader& reply, const Query& query, ByteSpan area,
                          const Recipient& recipient);

// A search or an iterator reports a malformed reply as ERR_REMOTE_FAILURE.
inline int32_t blameServer(int32_t result) {
  return result == ERR_INVALID_REQUEST ? DSMakeError(ERR_REMOTE_FAILURE) : result;
}

// Authenticates the connection if the context has an identity.
[[nodiscard]] int32_t authenticateIfIdentified(ContextHandle handle);

}  // namespace vtx
