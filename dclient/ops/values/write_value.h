// Values into requests.
#pragma once

#include "dclient/core/messages/message_writer.h"
#include "dclient/ops/values/syntax.h"

// Each writes one value with its length word, and moves the cursor only on success.
VTX_API int32_t DCWPutValue(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                            const uint8_t* limit, uint32_t syntax, uint32_t length,
                            const void* value);
VTX_API int32_t DCWPutReplicaPointer(ContextHandle context, uint32_t extended, uint8_t** cursor,
                                     const uint8_t* limit, const DCReplicaPointer* value);

template <class Value>
using PutValueFunction = int32_t(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                 const Value* value);
VTX_API PutValueFunction<DCStringList> DCWPutCIList;
VTX_API PutValueFunction<DCFaxNumber> DCWPutFaxNumber;
VTX_API PutValueFunction<DCNetAddress> DCWPutNetAddress;
VTX_API PutValueFunction<DCOctetList> DCWPutOctetList;
VTX_API PutValueFunction<DCEmail> DCWPutEmail;
VTX_API PutValueFunction<DCPath> DCWPutPath;
VTX_API PutValueFunction<DCACL> DCWPutObjectACL;
VTX_API PutValueFunction<DCBackLink> DCWPutBackLink;
VTX_API PutValueFunction<DCTypedName> DCWPutTypedName;

namespace vtx {

// A null value is written as the empty one. `length` counts only for plain bytes. An unknown
// syntax is ERR_INVALID_PARAMETER, and so is a null pointer that comes with a length or a count.
MessageWriter& writeValue(MessageWriter& writer, uint32_t syntax, uint32_t length,
                          const void* value, ReplicaForm replicas = ReplicaForm::Plain);
inline MessageWriter& writeValue(MessageWriter& writer, const DCVALUE& value,
                                 ReplicaForm replicas = ReplicaForm::Plain) {
  return writeValue(writer, value.syntax, value.length, value.value, replicas);
}

}  // namespace vtx
