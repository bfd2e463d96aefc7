#include "dclient/ops/read/read.h"

#include "dclient/core/context/properties.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/selection.h"
#include "dclient/ops/read/attributes.h"

namespace vtx {
namespace {

constexpr uint32_t kReadVersion = 2;

// A continued read that asks for less than this much gets a page of just this size.
constexpr uint32_t kSmallPageSize = 4096;

// A request of a read to a callback, with its value area, up to this size needs no allocation.
constexpr size_t kSmallCallbackRead = 5 * 1024;

// The request's flag word.
constexpr NameFormBits kNameForm{.tuned = 0x10, .text = 0x8};
constexpr uint32_t kExtendedReplicas = 0x2;
constexpr uint32_t kShownValuesOnly = 0x80;
constexpr FlagMapping kGeneralOptions[] = {
    {CTX_QUERY_OPTION_1, 0x40},
    {CTX_ENTRY_OPTION, 0x100},
    {CTX_QUERY_OPTION_2, 0x200},
    {CTX_QUERY_OPTION_3, 0x400},
};
constexpr FlagMapping kExtendedOptions[] = {
    {CTXE_ENTRY_OPTION, 0x1000},
    {CTXE_QUERY_OPTION_2, 0x2000},
    {CTXE_QUERY_OPTION_1, 0x4000},
};

// What a caller has asked to read.
class ReadQuery {
 public:
  ReadQuery(const DCReadFilter* filter, uint32_t infoType)
      : filter_(filter != nullptr ? *filter : DCReadFilter{}),
        filtered_(filter != nullptr),
        infoType_(infoType) {}

  AttributeFormat format() const { return {infoType_, replicaForm(filter_.extendedReplicas)}; }

  void write(MessageWriter& writer, uint32_t iteration) const {
    writer.u32(kReadVersion).u32(flags(writer.context())).u32(iteration).entryID().u32(infoType_);
    writeSelection(writer, filter_.attributes).align();
    if (format().kind() == INFO_STAMPED_VALUES) writer.u32(0);
    if (format().kind() == INFO_VALUES_FOR_DN && filtered_) {
      filter_.dn != nullptr ? writer.dn(filter_.dn) : writer.u32(0);
    }
    writer.align().timeStamp(filter_.timeStamp);
  }

  int32_t askForPage(Request& request, uint32_t iteration) const {
    write(request.clear(), iteration);
    return request.send();
  }

 private:
  uint32_t flags(ContextHandle context) const {
    const uint32_t general = DCContextFlags(context);
    return commonReadFlags(context, filter_.extendedReplicas) |
           bitsIf(!hasAny(general, CTX_LIST_READ_OPTION), kShownValuesOnly) |
           mapFlags(general, kGeneralOptions) |
           mapFlags(DCContextFlagSet(context, CTX_SET_EXTENDED), kExtendedOptions);
  }

  DCReadFilter filter_;
  bool filtered_;
  uint32_t infoType_;
};

// Stores the attributes of a continued read, a record for each value.
class AttributeStore {
 public:
  AttributeStore(ContextHandle context, AttributeFormat format, ContinuedRead& read)
      : format_(format),
        read_(read),
        showsAll_(format.kind() == INFO_VALUE_STAMPS ||
                  hasAny(DCContextFlags(context), CTX_LIST_READ_OPTION | CTX_SEARCH_OPTION)) {}

  // A call that starts within an attribute finds its name again in the page.
  int32_t operator()(Reader& reply, ResultArea& area) {
    const AttributeHeader header = format_.readHeader(reply);
    VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));
    if (!format_.hasValues()) return append(reply, area, storeHeader(header, area));
    if (header.valueCount == 0) return DSMakeError(ERR_INVALID_RESPONSE);

    const void* name = nullptr;
    return read_.values().forEach(reply, header.valueCount,
                                  [&] { return storeValue(reply, area, header, name); });
  }

 private:
  // The name is stored with the first value that is, so values that are passed over need no room.
  int32_t storeValue(Reader& reply, ResultArea& area, const AttributeHeader& header,
                     const void*& name) {
    DCVALUE value{};
    format_.readStamp(reply, value);
    if (!showsAll_ && !hasAny(value.flags, VALUE_SHOWN)) {
      format_.skipValue(reply);
      return reply.errorAs(ERR_INVALID_RESPONSE);
    }
    if (name == nullptr) name = storeHeader(header, area).attribute;
    value.syntax = header.syntax;
    value.attribute = name;
    format_.storeValue(reply, area, value);
    return append(reply, area, value);
  }

  int32_t append(const Reader& reply, ResultArea& area, const DCVALUE& value) {
    area.append(value);
    VTX_TRY(area.result(reply, ERR_INVALID_RESPONSE));
    read_.countRecord();
    return 0;
  }

  AttributeFormat format_;
  ContinuedRead& read_;
  bool showsAll_;
};

}  // namespace

uint32_t commonReadFlags(ContextHandle context, uint32_t extendedReplicas) {
  return nameFormFlags(context, kNameForm) | bitsIf(extendedReplicas != 0, kExtendedReplicas);
}

}  // namespace vtx

using namespace vtx;

int32_t DCReadToCB(ContextHandle context, const DCReadFilter* filter, uint32_t infoType,
                   uint32_t size, DCValueCallback callback, void* user) {
  if (size == 0 || callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const ReadQuery query{filter, infoType};
  // The request's buffer and the room for one value share one block.
  const uint32_t pageSize = callbackPageSize(size);
  const size_t areaStart = alignUp(pageSize, alignof(std::max_align_t));
  if (size > SIZE_MAX - areaStart) return DSMakeError(ERR_INSUFFICIENT_MEMORY);
  Scratch<uint8_t, kSmallCallbackRead> block;
  VTX_TRY(block.resize(areaStart + size));
  Request request{context, Verb::Read, block.span().first(pageSize)};
  const ByteSpan valueArea = block.span().subspan(areaStart);

  AttributeWalker walker{context, query.format(), callback, user};
  ServerIteration pages{context, Verb::Read};
  do {
    VTX_TRY(query.askForPage(request, pages.handle()));
    Reader reply = request.reply();
    VTX_TRY(pages.advance(reply));
    const uint64_t before = walker.delivered();
    VTX_TRY(walker.walk(reply, valueArea));
    VTX_TRY(pages.checkProgress(walker.delivered() > before));
  } while (pages.more());
  return 0;
}

int32_t DCReadToBuffer(ContextHandle context, const DCReadFilter* filter, uint32_t infoType,
                       uint32_t replySize, uint32_t bufferSize, void* buffer, uint32_t* count) {
  const ReadQuery query{filter, infoType};
  ContinuedRead read{context, Verb::Read,
                     replySize < kSmallPageSize ? kSmallPageSize : continuedPageSize(replySize)};
  return read.fillInParts(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) { return query.askForPage(request, iteration); },
      [&](Reader& reply) { return query.format().readCount(reply); },
      AttributeStore{context, query.format(), read});
}

int32_t WPutReadRequest(uint8_t** cursor, const uint8_t* limit, ContextHandle context,
                        const DCReadFilter* filter, uint32_t iteration, uint32_t infoType) {
  return writeAt(context, cursor, limit, [&](MessageWriter& writer) {
    ReadQuery{filter, infoType}.write(writer, iteration);
  });
}
