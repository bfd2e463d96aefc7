#include "dclient/ops/read/references.h"

#include "dclient/core/server/entry_info.h"
#include "dclient/ops/paging/continued_read.h"
#include "dclient/ops/paging/page_size.h"
#include "dclient/ops/paging/selection.h"
#include "dclient/ops/read/attributes.h"
#include "dclient/ops/read/read.h"
#include "dsutil/memory/buffer.h"
#include "dsutil/output.h"

using namespace vtx;

namespace {

// In place of its attributes, when all were asked for, an entry has two words of the server's.
constexpr size_t kEntryTrailerSize = 2 * sizeof(uint32_t);

DCReferenceFilter filterOrDefault(const DCReferenceFilter* filter) {
  return filter != nullptr ? *filter : DCReferenceFilter{0, INFO_NAMES, ENTRY_DN, 0, 0, nullptr};
}

AttributeFormat formatFor(const DCReferenceFilter& filter) {
  return {filter.infoType, replicaForm(filter.extendedReplicas)};
}

void writeRequest(MessageWriter& writer, const DCReferenceFilter& filter, uint32_t iteration) {
  writer.u32(0).u32(commonReadFlags(writer.context(), filter.extendedReplicas)).u32(iteration);
  writer.entryID().u32(filter.infoType).u32(filter.mask).u32(filter.number);
  writeSelection(writer, filter.attributes);
}

int32_t askForPage(Request& request, const DCReferenceFilter& filter, uint32_t iteration) {
  writeRequest(request.clear(), filter, iteration);
  return request.send();
}

// Whether the room that a result took is free again once it has been delivered.
enum class Results : bool { Stay, Pass };

// Decodes one entry of a reply into an area, and hands its results to
// `int32_t deliver(const void* entry, const DCVALUE* valueOrNull, ResultArea&)`.
template <class Deliver>
class EntryDecoder {
 public:
  EntryDecoder(const DCReferenceFilter& filter, Results results, Bookmark& attributes,
               Bookmark& values, Deliver deliver)
      : filter_(filter),
        format_(formatFor(filter)),
        results_(results),
        attributes_(attributes),
        values_(values),
        deliver_(deliver) {}

  int32_t operator()(Reader& reply, ResultArea& area) {
    entry_ = area.front();
    VTX_TRY(getEntryInfo(reply.align(), filter_.mask, area));
    uint32_t count = 0;
    if (filter_.attributes == nullptr) {
      reply.skip(kEntryTrailerSize);
    } else {
      count = reply.align().u32();
    }
    if (count == 0) return deliver(reply, area, nullptr);
    return forEach(attributes_, reply, area, count, [&] { return decodeAttribute(reply, area); });
  }

 private:
  int32_t decodeAttribute(Reader& reply, ResultArea& area) {
    const AttributeHeader header = format_.readHeader(reply);
    DCVALUE value = storeHeader(header, area);
    if (header.valueCount == 0) return deliver(reply, area, &value);
    return forEach(values_, reply, area, header.valueCount, [&] {
      storeValue(reply.align(), area, value, format_.replicas());
      return deliver(reply, area, &value);
    });
  }

  template <class Step>
  int32_t forEach(Bookmark& bookmark, Reader& reply, ResultArea& area, uint32_t count, Step step) {
    const ResultArea before = area;
    return bookmark.forEach(reply, count, [&] {
      if (results_ == Results::Pass) area = before;
      return step();
    });
  }

  int32_t deliver(const Reader& reply, ResultArea& area, const DCVALUE* value) {
    VTX_TRY(area.result(reply, ERR_INVALID_RESPONSE));
    return deliver_(entry_, value, area);
  }

  const DCReferenceFilter& filter_;
  AttributeFormat format_;
  Results results_;
  Bookmark& attributes_;
  Bookmark& values_;
  Deliver deliver_;
  const void* entry_ = nullptr;
};

}  // namespace

int32_t DCReadReferenceToCB(ContextHandle context, const DCReferenceFilter* filter, uint32_t size,
                            DCReferenceCallback callback, void* user) {
  if (callback == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  const DCReferenceFilter wanted = filterOrDefault(filter);
  const uint32_t pageSize = size == 0 ? kMaxCallbackPageSize : callbackPageSize(size);
  Request request{context, Verb::ReadReferences, pageSize};
  Buffer room;
  VTX_TRY(room.allocate(pageSize));

  Bookmark attributes;
  Bookmark values;
  EntryDecoder decode{wanted, Results::Pass, attributes, values,
                      [&](const void* entry, const DCVALUE* value, ResultArea& /*area*/) {
                        return callback(context, entry, value, user);
                      }};
  ServerIteration pages{context, Verb::ReadReferences};
  do {
    VTX_TRY(askForPage(request, wanted, pages.handle()));
    Reader reply = request.reply();
    VTX_TRY(pages.advance(reply));
    const uint32_t count = formatFor(wanted).readCount(reply);
    VTX_TRY(reply.errorAs(ERR_INVALID_RESPONSE));
    for (uint32_t left = count; left > 0; --left) {
      ResultArea area{context, room};
      VTX_TRY(decode(reply, area));
    }
    VTX_TRY(pages.checkProgress(count > 0));
  } while (pages.more());
  return 0;
}

int32_t DCReadReferenceToBuffer(ContextHandle context, const DCReferenceFilter* filter,
                                uint32_t replySize, uint32_t bufferSize, void* buffer,
                                uint32_t* count) {
  const DCReferenceFilter wanted = filterOrDefault(filter);
  ContinuedRead read{context, Verb::ReadReferences, continuedPageSize(replySize)};
  const auto append = [&](const void* entry, const DCVALUE* value, ResultArea& area) {
    if (wanted.attributes != nullptr) {
      area.append(DCReferenceValue{entry, value != nullptr ? *value : DCVALUE{}});
    }
    if (area.ok()) read.countRecord();
    return area.error();
  };
  return read.fillInParts(
      bufferSize, buffer, count,
      [&](Request& request, uint32_t iteration) { return askForPage(request, wanted, iteration); },
      [&](Reader& reply) { return formatFor(wanted).readCount(reply); },
      [&](Reader& reply, ResultArea& area) {
        return EntryDecoder{wanted, Results::Stay, read.attributes(), read.values(), append}(reply,
                                                                                             area);
      });
}

int32_t WPutReadReferenceRequest(ContextHandle context, uint8_t** cursor, const uint8_t* limit,
                                 const DCReferenceFilter* filter, uint32_t iteration,
                                 uint32_t* mask, uint32_t* infoType, uint32_t* extendedReplicas,
                                 uint32_t* allAttributes) {
  const DCReferenceFilter wanted = filterOrDefault(filter);
  setIfWanted(mask, wanted.mask);
  setIfWanted(infoType, wanted.infoType);
  setIfWanted(extendedReplicas, wanted.extendedReplicas);
  setIfWanted(allAttributes, wanted.attributes == nullptr ? 1 : 0);
  return writeAt(context, cursor, limit,
                 [&](MessageWriter& writer) { writeRequest(writer, wanted, iteration); });
}
