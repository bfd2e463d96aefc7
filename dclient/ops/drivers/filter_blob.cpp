/*
 * Turns a caller's filter, a flat array of name pointers, into a blob, and turns the classes of a
 * blob back into such an array within the caller's buffer. Building goes through buildWithin,
 * which works in one block of a given size; buildFilter repeats it with larger blocks. Decoding
 * goes through FilterDecoder, which fills the buffer and measures in the same pass, so that a
 * caller whose buffer is too small learns in that call what size to bring.
 */
#include "dclient/ops/drivers/filter_blob.h"

#include <algorithm>

#include "dclient/core/messages/request.h"
#include "dclient/core/messages/result_area.h"
#include "dclient/core/names/caller_form.h"
#include "dclient/ops/drivers/operation.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

constexpr uint32_t kFirstBlobSize = 4096;
// What a caller is told to add to the length of a blob.
constexpr uint32_t kSpareRoom = 128;

// Both leave `name` on the null that ends what they write.
void writeAttributes(MessageWriter& writer, const void* const*& name) {
  const Placeholder count = writer.align().placeholder();
  uint32_t attributes = 0;
  for (; *name != nullptr; ++name, ++attributes) writer.align().schemaName(*name);
  count.set(attributes);
}

// A null ends the attributes of each class, and one more null ends the filter: {A, x, y, null, B,
// null, null} gives 2 classes, A with 2 attributes and B with 0.
void writeClasses(MessageWriter& writer, const void* const*& name) {
  const Placeholder count = writer.placeholder();
  uint32_t classes = 0;
  for (; *name != nullptr; ++name, ++classes) {
    // Moves on to the first attribute. writeAttributes stops on the null behind the last one, and
    // the loop's own increment steps over it, to the next class or to the final null.
    writer.align().schemaName(*name++);
    writeAttributes(writer, name);
  }
  count.set(classes);
}

int32_t buildWithin(ContextHandle context, uint32_t size, const void* const* filter,
                    FilterBlob& blob) {
  if (filter == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  VTX_TRY(blob.block.allocate(size));
  MessageWriter writer{context, blob.block};
  // The length is known only after the last class, so its word is reserved here and set once
  // everything is written.
  const Placeholder length = writer.u32(number(DriverOperation::ReplicationFilter)).placeholder();
  writeClasses(writer, filter);
  blob.length = size32(writer.written());
  length.set(blob.length);
  return writer.error();
}

// Fills a caller's buffer, and goes on measuring once that is full.
class FilterDecoder {
 public:
  FilterDecoder(ContextHandle context, Reader blob, void* buffer, uint32_t size)
      : blob_(blob), area_(context, buffer, buffer == nullptr ? 0 : size) {}

  // The error of the blob; lack of room is none.
  int32_t decode() {
    for (uint32_t left = count(); left > 0 && blob_.ok(); --left) decodeClass();
    append(nullptr);
    return blob_.error();
  }

  bool fitted() const { return area_.ok(); }

  // Reports that the buffer is too small, with a size that is enough and at least `least`.
  int32_t askForRoom(uint64_t least, uint32_t* size) const {
    // `needed_` leaves out the padding between names, and `least` is a rough figure from the blob,
    // so the larger of the two is reported. With least = 124 and needed_ = 140, the caller is told
    // 140.
    const uint64_t enough = std::max(least, needed_);
    setIfWanted(size, static_cast<uint32_t>(std::min<uint64_t>(enough, UINT32_MAX)));
    return DSMakeError(ERR_INSUFFICIENT_BUFFER);
  }
  // A blob of 100 bytes with 3 names gives 124 where pointers have 8 bytes.
  uint64_t estimate(uint32_t blobLength) const { return blobLength + names_ * sizeof(void*); }

 private:
  uint32_t count() { return blob_.align().count(sizeof(uint32_t)); }

  void decodeClass() {
    decodeName();
    for (uint32_t left = count(); left > 0 && blob_.ok(); --left) decodeName();
    append(nullptr);
  }

  void decodeName() {
    // The length is read through a copy, so `blob_` still stands on it when readSchemaName starts.
    // A name over the limit fails the blob before it is decoded.
    if (Reader{blob_.align()}.u32() > VTX_SCHEMA_NAME_SIZE) blob_.fail();
    AnySchemaName name;
    uint32_t size = 0;
    size_t alignment = 1;
    blob_.check(withForm(area_.context(), [&](const CallerForm& form) {
      if (form.unicode()) alignment = alignof(char16_t);
      return form.readSchemaName(blob_, name, &size);
    }));
    if (!blob_.ok()) return;
    // Counted even when the area is full, since askForRoom depends on totals for the whole filter.
    ++names_;
    needed_ += size;
    append(area_.bytes({name.data(), size}, alignment));
  }

  void append(const void* name) {
    needed_ += sizeof name;
    area_.append(name);
  }

  Reader blob_;
  ResultArea area_;
  uint64_t names_ = 0;
  uint64_t needed_ = 0;
};

}  // namespace

int32_t vtx::buildFilter(ContextHandle context, const void* const* filter, FilterBlob& blob) {
  // Each round writes the filter again from its start, into 4096, 8192, 16384 bytes and so on. Any
  // result but ERR_INSUFFICIENT_BUFFER ends the loop, and so does reaching kMaxGrownSize.
  for (uint32_t size = kFirstBlobSize;; size *= 2) {
    const int32_t error = buildWithin(context, size, filter, blob);
    if (error != ERR_INSUFFICIENT_BUFFER || size >= kMaxGrownSize) return error;
  }
}

int32_t vtx::deliverFilter(ContextHandle context, Reader classes, uint32_t blobLength, void* buffer,
                           uint32_t& size) {
  // A buffer shorter than the blob is not filled at all; the pass then only measures. For a blob
  // of 300 bytes and a buffer of 200, `size` becomes at least 300 + 128 = 428.
  if (size < blobLength) buffer = nullptr;
  FilterDecoder decoder{context, classes, buffer, size};
  VTX_TRY(decoder.decode());
  if (decoder.fitted()) return 0;
  return decoder.askForRoom(
      buffer == nullptr ? uint64_t{blobLength} + kSpareRoom : decoder.estimate(blobLength), &size);
}

int32_t VRBuildFilterBuffer(ContextHandle context, uint32_t size, uint8_t** end, uint8_t** start,
                            const void* const* filter) {
  if (start == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  FilterBlob blob;
  // The error is held back until the block has been handed over, because the caller owns it in
  // either case. `blob.length` is 0 if buildWithin stopped before writing.
  const int32_t error = buildWithin(context, size, filter, blob);
  *start = blob.block.release();
  setIfWanted(end, *start + blob.length);
  return error;
}

int32_t VRBuildFilterReplyBuffer(ContextHandle context, const uint8_t* base, const uint8_t* cursor,
                                 void* buffer, uint32_t length, uint32_t blobLength,
                                 uint32_t* size) {
  if (base == nullptr || cursor < base) return DSMakeError(ERR_INVALID_PARAMETER);
  FilterDecoder decoder{context, Reader::between(cursor, base + blobLength, base), buffer, length};
  VTX_TRY(decoder.decode());
  return decoder.fitted() ? 0 : decoder.askForRoom(decoder.estimate(blobLength), size);
}
