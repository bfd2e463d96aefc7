#include "dclient/ops/read/list.h"

#include "dclient/core/context/properties.h"
#include "dclient/core/server/entry_info.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/paged_read.h"
#include "dsutil/memory/buffer.h"

using namespace vtx;

namespace {

constexpr uint32_t kListVersion = 2;
constexpr uint32_t kEntryAreaSize = 9828;

// With an empty mask an entry takes no bytes, so the size of a page does not bound its count.
constexpr uint32_t kMaxEntriesPerPage = 4 * kListPageSize;

// The request's flag word.
constexpr NameFormBits kNameForm{.tuned = 0x80, .text = 0x4};
constexpr std::array<uint32_t, 4> kFilterOptions{0x20, 0x2, 0x10, 0x100};
constexpr FlagMapping kContextOptions[] = {{CTX_LIST_READ_OPTION | CTX_ENTRY_OPTION, 0x200}};

uint32_t listFlags(ContextHandle context, const DCListFilter* filter) {
  uint32_t flags = nameFormFlags(context, kNameForm);
  if (filter == nullptr) return flags;
  for (size_t index = 0; index < kFilterOptions.size(); ++index) {
    flags |= bitsIf(filter->options[index] != 0, kFilterOptions[index]);
  }
  return flags | mapFlags(DCContextFlags(context), kContextOptions);
}

void writeListRequest(MessageWriter& writer, const DCListFilter* filter, uint32_t iteration,
                      uint32_t mask) {
  const DCListFilter wanted = filter != nullptr ? *filter : DCListFilter{};
  writer.u32(kListVersion).u32(listFlags(writer.context(), filter)).u32(iteration).entryID();
  writer.u32(mask).rdn(wanted.pattern).align().schemaName(wanted.className).align();
  writer.timeStamp(wanted.timeStamp);
}

int32_t askForPage(Request& request, const DCListFilter* filter, uint32_t iteration,
                   uint32_t mask) {
  writeListRequest(request.clear(), filter, iteration, mask);
  return request.send();
}

uint32_t readEntryCount(Reader& reply) {
  const uint32_t count = reply.u32();
  if (count > kMaxEntriesPerPage) reply.fail();
  return count;
}

int32_t storeEntry(Reader& reply, uint32_t mask, ResultArea& area) {
  VTX_TRY(reply.align().error());
  return getEntryInfo(reply, mask, area);
}

}  // namespace

int32_t DCListToCB(ContextHandle context, const DCListFilter* filter, uint32_t mask,
                   DCEntryCallback callback, void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  Buffer entry;
  VTX_TRY(entry.allocate(kEntryAreaSize));
  return readAllPages(
      context, Verb::List, kListPageSize,
      [&](Request& request, uint32_t iteration) {
        return askForPage(request, filter, iteration, mask);
      },
      readEntryCount,
      [&](Reader& reply) {
        ResultArea area{context, entry};
        VTX_TRY(storeEntry(reply, mask, area));
        return callback(context, entry.data(), user);
      });
}

int32_t DCListToBuffer(ContextHandle context, const DCListFilter* filter, uint32_t mask,
                       uint32_t bufferSize, void* buffer, uint32_t* count) {
  return ContinuedRead{context, Verb::List, kListPageSize}.fill(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) {
        return askForPage(request, filter, iteration, mask);
      },
      readEntryCount,
      [&](Reader& reply, ResultArea& area) { return storeEntry(reply, mask, area); });
}

int32_t WPutListRequest(uint8_t** cursor, ContextHandle context, const DCListFilter* filter,
                        uint32_t iteration, uint32_t mask) {
  return writeAt(context, cursor, nullptr,
                 [&](MessageWriter& writer) { writeListRequest(writer, filter, iteration, mask); });
}
