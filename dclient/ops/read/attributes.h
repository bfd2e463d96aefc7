// The attribute sections of the replies to reads, searches and iterators.
#pragma once

#include "dclient/ops/values/store_value.h"
#include "vtx/read.h"

// AttributeWalker for a C cursor.
VTX_API int32_t WGetReadBuffer(const uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                               uint32_t infoType, uint32_t extendedReplicas, uint32_t areaSize,
                               void* area, DCValueCallback callback, void* user);

// Decodes what comes before an attribute's values into a zeroed `*value`, with the name stored
// below `*top`. Without `withSyntax` that is the name alone, and `*valueCount` is 0.
VTX_API int32_t WGetReadDCVALUEHeader(ContextHandle context, const uint8_t** cursor,
                                      const uint8_t* limit, uint32_t withSyntax, uint8_t* bottom,
                                      uint8_t** top, DCVALUE* value, uint32_t* valueCount);

namespace vtx {

// What comes before an attribute's values.
struct AttributeHeader {
  uint32_t syntax = 0;
  ByteView name;  // as on the wire; it is decoded only where it is needed
  uint32_t valueCount = 0;
};

// What a request asked for, which decides how its reply is read. Errors are left in the reader.
class AttributeFormat {
 public:
  AttributeFormat(uint32_t infoType, ReplicaForm replicas)
      : infoType_(infoType), replicas_(replicas) {}

  // The INFO_ code, without the server's bits.
  uint32_t kind() const { return infoType_ & kKindBits; }
  bool hasValues() const { return kind() != INFO_NAMES; }
  ReplicaForm replicas() const { return replicas_; }

  // The information type, which must be the request's, and the count that follows it.
  uint32_t readCount(Reader& reply) const;
  AttributeHeader readHeader(Reader& reply) const;

  // What comes before a value, and then the value or nothing of it.
  void readStamp(Reader& reply, DCVALUE& value) const;
  void storeValue(Reader& reply, ResultArea& area, DCVALUE& value) const;
  void skipValue(Reader& reply) const;

 private:
  static constexpr uint32_t kKindBits = 0xFFFF;

  uint32_t infoType_;
  ReplicaForm replicas_;
};

// A record with the syntax of an attribute, and with its name stored at the back of the area.
DCVALUE storeHeader(const AttributeHeader& header, ResultArea& area);

// Hands the values of attribute sections to a caller's callback, which may be null.
class AttributeWalker {
 public:
  AttributeWalker(ContextHandle context, AttributeFormat format, DCValueCallback callback,
                  void* user)
      : context_(context), format_(format), callback_(callback), user_(user) {}

  // Walks one section, from its information type on; each value in turn is decoded into
  // `valueArea`. The reply is still ok() after a result that came from the callback, and only then.
  // A malformed section is ERR_INVALID_RESPONSE.
  [[nodiscard]] int32_t walk(Reader& reply, ByteSpan valueArea);

  // How many results there were so far.
  uint64_t delivered() const { return delivered_; }

 private:
  int32_t walkAttribute(Reader& reply, ByteSpan valueArea);
  int32_t walkValue(Reader& reply, ByteSpan valueArea, DCVALUE& value);
  int32_t deliver(const DCVALUE& value);

  ContextHandle context_;
  AttributeFormat format_;
  DCValueCallback callback_;
  void* user_;
  uint64_t delivered_ = 0;
};

}  // namespace vtx
