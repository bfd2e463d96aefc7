#include "dclient/core/names/name_cursors.h"

#include "dclient/core/messages/message_writer.h"
#include "dclient/core/messages/result_area.h"
#include "dclient/core/names/caller_form.h"
#include "dsutil/names/tuned_name.h"
#include "dsutil/wire/cursor.h"

using namespace vtx;

namespace {

// Decodes one counted item, or skips it when there is no `output`.
template <class Decode>
int32_t getItem(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                const void* output, Decode decode) {
  return withForm(handle, [&](const CallerForm& form) {
    return readAt(cursor, limit, [&](Reader& reader) {
      output != nullptr ? reader.check(decode(form, reader)) : reader.skip(reader.u32());
    });
  });
}

// The size of the DN at the cursor, judged by its length alone.
int32_t estimateDNSize(const CallerForm& form, const uint8_t* cursor, const uint8_t* limit,
                       uint32_t* size) {
  if (Reader reader = Reader::between(cursor, limit); peekTunedType(reader)) {
    *size = size32(reader.data());
    return reader.error();
  }
  VTX_TRY(WGetStringSize(&cursor, limit, size));
  if (!form.unicode()) return UniToLocalMaxSize(form.nameConversion().escape, *size, size);
  *size = std::min<uint32_t>(*size + VTX_TREE_NAME_SIZE, VTX_DN_SIZE);
  return 0;
}

}  // namespace

int32_t DCWPutDN(ContextHandle handle, uint8_t** cursor, const uint8_t* limit, uint32_t /*flags*/,
                 const void* name) {
  return writeAt(handle, cursor, limit, [&](MessageWriter& writer) { writer.dn(name); });
}

int32_t DCWPutRDN(ContextHandle handle, uint8_t** cursor, const uint8_t* limit, const void* rdn) {
  return writeAt(handle, cursor, limit, [&](MessageWriter& writer) { writer.rdn(rdn); });
}

int32_t DCWPutString(ContextHandle handle, uint8_t** cursor, const uint8_t* limit,
                     const void* string) {
  return writeAt(handle, cursor, limit,
                 [&](MessageWriter& writer) { writer.callerString(string); });
}

int32_t DCWPutAttribute(ContextHandle handle, uint8_t** cursor, const uint8_t* limit,
                        const void* name) {
  return writeAt(handle, cursor, limit, [&](MessageWriter& writer) { writer.schemaName(name); });
}

int32_t DCWPutClass(ContextHandle handle, uint8_t** cursor, const uint8_t* limit,
                    const void* name) {
  return DCWPutAttribute(handle, cursor, limit, name);
}

int32_t DCWGetDN(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit, void* name) {
  return getItem(handle, cursor, limit, name, [&](const CallerForm& /*form*/, Reader& reader) {
    return readDN(handle, reader, byteSpan(name, VTX_TUNED_NAME_SIZE));
  });
}

int32_t DCWGetRDN(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit, void* rdn) {
  return getItem(handle, cursor, limit, rdn, [&](const CallerForm& form, Reader& reader) {
    return form.readRDN(reader, byteSpan(rdn, VTX_LOCAL_RDN_SIZE));
  });
}

int32_t DCWGetString(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                     uint32_t size, void* string) {
  return getItem(handle, cursor, limit, string, [&](const CallerForm& form, Reader& reader) {
    if (form.unicode()) return form.readString(reader, byteSpan(string, size));
    const WireString text = reader.string();
    VTX_TRY(reader.error());
    return toLocal(form.stringConversion().cutting(), text, {static_cast<char*>(string), size});
  });
}

int32_t DCWGetAttribute(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                        uint32_t size, void* name) {
  return getItem(handle, cursor, limit, name, [&](const CallerForm& form, Reader& reader) {
    const bool needsFullRoom =
        form.unicode() && findContext(handle)->hasExtended(CTXE_TRANSLATE_SCHEMA_NAMES);
    if (needsFullRoom && size < VTX_SCHEMA_NAME_SIZE) return DSMakeError(ERR_INSUFFICIENT_BUFFER);
    return form.readSchemaName(reader, byteSpan(name, size));
  });
}

int32_t DCWGetClass(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                    uint32_t size, void* name) {
  return DCWGetAttribute(handle, cursor, limit, size, name);
}

int32_t DCWGetDNMaxSize(ContextHandle handle, const uint8_t* cursor, const uint8_t* limit,
                        uint32_t* size) {
  return withForm(handle, [&](const CallerForm& form) {
    VTX_TRY(estimateDNSize(form, cursor, limit, size));
    // The tree name and escapes can make a name longer than that.
    AnyDN name;
    Reader reader = Reader::between(cursor, limit);
    if (uint32_t actual = 0; readDN(handle, reader, name, &actual) == 0)
      *size = std::max(*size, actual);
    return 0;
  });
}

int32_t DCWGetStringMaxSize(ContextHandle handle, const uint8_t* cursor, const uint8_t* limit,
                            uint32_t* size) {
  return withForm(handle, [&](const CallerForm& form) {
    VTX_TRY(WGetStringSize(&cursor, limit, size));
    return form.unicode() ? 0 : UniToLocalMaxSize(form.stringConversion().escape, *size, size);
  });
}

int32_t DCBufferString(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                       uint8_t* bottom, uint8_t** top) {
  return storeAt(handle, cursor, limit, bottom, top,
                 [](Reader& reader, ResultArea& area) { area.string(reader); });
}

int32_t DCBufferRDN(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                    uint8_t* bottom, uint8_t** top) {
  return storeAt(handle, cursor, limit, bottom, top,
                 [](Reader& reader, ResultArea& area) { area.rdn(reader); });
}

int32_t DCBufferAttribute(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                          uint8_t* bottom, uint8_t** top) {
  return storeAt(handle, cursor, limit, bottom, top,
                 [](Reader& reader, ResultArea& area) { area.schemaName(reader); });
}

int32_t DCBufferClass(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                      uint8_t* bottom, uint8_t** top) {
  return DCBufferAttribute(handle, cursor, limit, bottom, top);
}

int32_t DCBufferDN(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                   uint8_t* bottom, uint8_t** top) {
  return storeAt(handle, cursor, limit, bottom, top,
                 [](Reader& reader, ResultArea& area) { area.dn(reader); });
}

int32_t DCBufferTree(ContextHandle handle, const uint8_t** cursor, const uint8_t* limit,
                     uint8_t* bottom, uint8_t** top) {
  return storeAt(handle, cursor, limit, bottom, top,
                 [](Reader& /*reader*/, ResultArea& area) { area.tree(); });
}
