#include "dclient/ops/search/expression_encoder.h"

#include "dclient/ops/search/expression_parts.h"
#include "dclient/ops/values/write_value.h"

using namespace vtx;

namespace {

constexpr std::u16string_view kTimeAttribute = u"Partition Creation Time";

constexpr DCSearchSubExp kNoTerms{};
constexpr DCSearchExp kDefaultExpression{SEARCH_TERMS_1, &kNoTerms};

uint32_t withoutMark(uint32_t type) {
  const uint32_t plain = type & ~ITEM_MARK;
  return plain == ITEM_TIME_1 || plain == ITEM_ATTRIBUTE_VALUE_5 ? plain : type;
}

// Errors are left in the writer.
class Encoder {
 public:
  Encoder(MessageWriter& writer, ReplicaForm replicas) : writer_(writer), replicas_(replicas) {}

  void expression(const DCSearchExp* node) {
    if (!proceedsWith(node)) return;
    writer_.u32(node->op);
    switch (node->op) {
      case SEARCH_ITEM: item(static_cast<const DCVALUE*>(node->operand)); break;
      case SEARCH_TERMS_1:
      case SEARCH_TERMS_2:
      case SEARCH_ONE_TERM:
        terms(node->op, static_cast<const DCSearchSubExp*>(node->operand));
        break;
      case SEARCH_EXTENSIBLE_MATCH:
        match(static_cast<const DCExtensibleMatch*>(node->operand));
        break;
      default: writer_.fail(ERR_NOT_IMPLEMENTED);
    }
  }

  void terms(uint32_t op, const DCSearchSubExp* list) {
    if (!proceedsWith(list)) return;
    if (op != SEARCH_ONE_TERM) writer_.u32(list->count);
    for (const DCSearchExp* term : termsOf(*list)) expression(term);
  }

  void item(const DCVALUE* item) {
    if (!proceedsWith(item)) return;
    const uint32_t type = withoutMark(item->type);
    writer_.u32(type);
    switch (formOfItem(type)) {
      case ItemForm::AttributeAndValue: attribute(*item).value(*item); break;
      case ItemForm::Attribute: attribute(*item); break;
      case ItemForm::RDN: writer_.rdn(item->value).align(); break;
      case ItemForm::Time: writer_.string(kTimeAttribute).align(); [[fallthrough]];
      case ItemForm::Value: value(*item); break;
      case ItemForm::Unknown: writer_.fail(ERR_NOT_IMPLEMENTED); break;
    }
  }

  void match(const DCExtensibleMatch* match) {
    if (!proceedsWith(match) || !proceedsWith(match->item)) return;
    if (match->ruleLength > 0 && !proceedsWith(match->rule)) return;
    writer_.data(byteView(match->rule, match->ruleLength)).align();
    writer_.boolean(match->option != 0).align();
    attribute(*match->item).value(*match->item);
  }

 private:
  bool proceedsWith(const void* part) {
    if (part != nullptr) return writer_.ok();
    writer_.fail(ERR_INVALID_PARAMETER);
    return false;
  }

  Encoder& attribute(const DCVALUE& item) {
    writer_.schemaName(item.attribute).align();
    return *this;
  }
  void value(const DCVALUE& item) { writeValue(writer_, item, replicas_).align(); }

  MessageWriter& writer_;
  ReplicaForm replicas_;
};

template <class... Arguments>
int32_t encodeAt(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                 const uint8_t* limit, void (Encoder::*encode)(Arguments...),
                 Arguments... arguments) {
  return writeAt(context, cursor, limit, [&](MessageWriter& writer) {
    Encoder encoder{writer, replicaForm(extendedReplicas)};
    (encoder.*encode)(arguments...);
  });
}

}  // namespace

void vtx::writeExpressionOf(MessageWriter& writer, const DCSearchFilter* filter) {
  Encoder{writer, ReplicaForm::Plain}.expression(filter != nullptr ? filter->expression
                                                                   : &kDefaultExpression);
}

int32_t DCWPutSearchExp(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                        const uint8_t* limit, const DCSearchExp* expression) {
  return encodeAt(context, extendedReplicas, cursor, limit, &Encoder::expression, expression);
}

int32_t DCWPutSearchSubExp(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                           const uint8_t* limit, uint32_t op, const DCSearchSubExp* list) {
  return encodeAt(context, extendedReplicas, cursor, limit, &Encoder::terms, op, list);
}

int32_t DCWPutSearchExpItem(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                            const uint8_t* limit, const DCVALUE* item) {
  return encodeAt(context, extendedReplicas, cursor, limit, &Encoder::item, item);
}

int32_t DCWPutSearchExtMatch(ContextHandle context, uint32_t extendedReplicas, uint8_t** cursor,
                             const uint8_t* limit, const DCExtensibleMatch* match) {
  return encodeAt(context, extendedReplicas, cursor, limit, &Encoder::match, match);
}
