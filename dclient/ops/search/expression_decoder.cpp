#include "dclient/ops/search/expression_decoder.h"

#include "dclient/core/names/caller_form.h"
#include "dclient/ops/schema/attributes.h"
#include "dclient/ops/search/expression_parts.h"
#include "dclient/ops/values/value_block.h"

using namespace vtx;

namespace {

constexpr uint32_t kItemNameSize = 256;
constexpr uint32_t kMatchNameSize = 32;

// Frees a part of a decoded tree with all that it points to. Parts start zeroed, so one that is
// half built will do.
struct FreePart {
  void operator()(const DCVALUE* item) const {
    if (item != nullptr) freeAll(item->attribute, item->value, item);
  }

  void operator()(const DCExtensibleMatch* match) const {
    if (match == nullptr) return;
    (*this)(match->item);
    freeAll(match->rule, match);
  }

  void operator()(const DCSearchSubExp* list) const {
    if (list == nullptr) return;
    for (const DCSearchExp* term : termsOf(*list)) (*this)(term);
    freeAll(list);
  }

  void operator()(const DCSearchExp* node) const {
    if (node == nullptr) return;
    switch (node->op) {
      case SEARCH_ITEM: (*this)(static_cast<const DCVALUE*>(node->operand)); break;
      case SEARCH_EXTENSIBLE_MATCH:
        (*this)(static_cast<const DCExtensibleMatch*>(node->operand));
        break;
      default: (*this)(static_cast<const DCSearchSubExp*>(node->operand));
    }
    freeAll(node);
  }

  template <class... Blocks>
  static void freeAll(const Blocks*... blocks) {
    (DMFree(const_cast<Blocks*>(blocks)), ...);
  }
};

template <class T>
using Part = std::unique_ptr<T, FreePart>;

bool canDecode(uint32_t type) {
  const ItemForm form = formOfItem(type);
  return form == ItemForm::Attribute || form == ItemForm::Time || type == ITEM_ATTRIBUTE_VALUE_6 ||
         (type >= ITEM_ATTRIBUTE_VALUE_1 && type <= ITEM_ATTRIBUTE_VALUE_4);
}

// Errors are left in the reader, and what is returned then is null or half built.
class Decoder {
 public:
  Decoder(ContextHandle context, Reader& reader) : context_(context), reader_(reader) {}

  Part<DCSearchExp> expression() {
    if (depth_ == VTX_MAX_SEARCH_DEPTH) reader_.fail();
    const uint32_t op = reader_.u32();
    Part<DCSearchExp> node{zeroed<DCSearchExp>()};
    if (!node) return node;
    ++depth_;
    *node = {op, operand(op)};
    --depth_;
    return node;
  }

  Part<DCSearchSubExp> terms(uint32_t op) {
    const uint32_t count = op == SEARCH_ONE_TERM ? 1 : reader_.count(sizeof op);
    if (count == 0) reader_.fail(ERR_SYNTAX_VIOLATION);
    Part<DCSearchSubExp> list{
        zeroed<DCSearchSubExp>(offsetof(DCSearchSubExp, terms) + uint64_t{count} * sizeof(void*))};
    if (!list) return list;
    const DCSearchExp** slots = list->terms;
    for (; list->count < count && reader_.ok(); ++list->count) {
      slots[list->count] = expression().release();
    }
    return list;
  }

  Part<DCVALUE> item() {
    const uint32_t type = reader_.u32();
    if (!canDecode(type)) reader_.fail(ERR_CANNOT_DECODE);
    return itemOf(type, kItemNameSize, &CallerForm::readString);
  }

  Part<DCExtensibleMatch> match() {
    const ByteView rule = reader_.data();
    const bool option = reader_.align().boolean();
    reader_.align();
    Part<DCExtensibleMatch> match{zeroed<DCExtensibleMatch>()};
    if (!match) return match;
    void* copy = rule.empty() ? nullptr : zeroed<void>(rule.size());
    if (copy != nullptr) copyBytes(copy, rule);
    *match = {
        .item =
            itemOf(ITEM_ATTRIBUTE_VALUE_1, kMatchNameSize, &CallerForm::readSchemaName).release(),
        .rule = copy,
        .ruleLength = size32(rule),
        .option = option};
    return match;
  }

 private:
  using ReadName = int32_t (CallerForm::*)(Reader&, ByteSpan, uint32_t*) const;

  // Null unless the reader is ok afterwards.
  template <class T>
  T* zeroed(uint64_t size = sizeof(T)) {
    void* block = reader_.ok() ? allocate(size) : nullptr;
    if (block != nullptr) return static_cast<T*>(std::memset(block, 0, static_cast<size_t>(size)));
    reader_.fail(ERR_INSUFFICIENT_BUFFER);
    return nullptr;
  }

  const void* operand(uint32_t op) {
    switch (op) {
      case SEARCH_ITEM: return item().release();
      case SEARCH_TERMS_1:
      case SEARCH_TERMS_2:
      case SEARCH_ONE_TERM: return terms(op).release();
      case SEARCH_EXTENSIBLE_MATCH: return match().release();
      default: reader_.fail(ERR_NOT_IMPLEMENTED); return nullptr;
    }
  }

  Part<DCVALUE> itemOf(uint32_t type, uint32_t nameSize, ReadName readName) {
    Part<DCVALUE> item{zeroed<DCVALUE>()};
    if (!item) return item;
    item->type = type;
    reader_.check(readFields(*item, nameSize, readName)).align();
    return item;
  }

  int32_t readFields(DCVALUE& item, uint32_t nameSize, ReadName readName) {
    void* name = zeroed<void>(nameSize);
    item.attribute = name;
    VTX_TRY(reader_.error());
    VTX_TRY(withForm(context_, [&](const CallerForm& form) {
      return (form.*readName)(reader_, byteSpan(name, nameSize), nullptr);
    }));
    VTX_TRY(reader_.align().error());

    const ItemForm form = formOfItem(item.type);
    if (form == ItemForm::Time) {
      item.syntax = SYNTAX_TIME_STAMP;
    } else {
      VTX_TRY(DCReadAttrDef(context_, name, &item.syntax, nullptr, nullptr, nullptr));
    }
    if (form == ItemForm::Attribute) return 0;

    Buffer value;
    VTX_TRY(readValueBlock(context_, reader_, item.syntax, value));
    item.length = value.size();
    item.value = value.release();
    return 0;
  }

  ContextHandle context_;
  Reader& reader_;
  uint32_t depth_ = 0;
};

template <class T, class... Arguments>
int32_t decodeAt(ContextHandle context, const uint8_t** cursor, const uint8_t* limit, T** output,
                 Part<T> (Decoder::*decode)(Arguments...), Arguments... arguments) {
  if (output == nullptr) return DSMakeError(ERR_INVALID_PARAMETER);
  return readAt(cursor, limit, [&](Reader& reader) {
    Decoder decoder{context, reader};
    Part<T> part = (decoder.*decode)(arguments...);
    *output = reader.ok() ? part.release() : nullptr;
  });
}

}  // namespace

int32_t DCWGetSearchExp(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                        DCSearchExp** expression) {
  return decodeAt(context, cursor, limit, expression, &Decoder::expression);
}

int32_t DCWGetSearchSubExp(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                           uint32_t op, DCSearchSubExp** list) {
  return decodeAt(context, cursor, limit, list, &Decoder::terms, op);
}

int32_t DCWGetSearchExpItem(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                            DCVALUE** item) {
  return decodeAt(context, cursor, limit, item, &Decoder::item);
}

int32_t DCWGetSearchExtMatch(ContextHandle context, const uint8_t** cursor, const uint8_t* limit,
                             DCExtensibleMatch** match) {
  return decodeAt(context, cursor, limit, match, &Decoder::match);
}

void DCWFreeSearchExp(DCSearchExp* expression) { FreePart{}(expression); }
