// What the encoder and the decoder both know about the parts of a search expression.
#pragma once

#include <cstddef>
#include <span>

#include "vtx/search_expression.h"

namespace vtx {

// The terms run on past the end of the struct.
inline std::span<const DCSearchExp* const> termsOf(const DCSearchSubExp& list) {
  return {static_cast<const DCSearchExp* const*>(list.terms), list.count};
}

// What follows an item's type on the wire.
enum class ItemForm { Unknown, AttributeAndValue, Attribute, RDN, Value, Time };

constexpr ItemForm formOfItem(uint32_t type) {
  struct Run {
    uint32_t first;
    uint32_t last;
    ItemForm form;
  };
  constexpr Run kRuns[] = {
      {ITEM_ATTRIBUTE_VALUE_1, ITEM_ATTRIBUTE_VALUE_4, ItemForm::AttributeAndValue},
      {ITEM_ATTRIBUTE_VALUE_5, ITEM_ATTRIBUTE_VALUE_5, ItemForm::AttributeAndValue},
      {ITEM_ATTRIBUTE_VALUE_6, ITEM_ATTRIBUTE_VALUE_7, ItemForm::AttributeAndValue},
      {ITEM_ATTRIBUTE_VALUE_8, ITEM_ATTRIBUTE_VALUE_12, ItemForm::AttributeAndValue},
      {ITEM_ATTRIBUTE_VALUE_13, ITEM_ATTRIBUTE_VALUE_18, ItemForm::AttributeAndValue},
      {ITEM_ATTRIBUTE, ITEM_ATTRIBUTE, ItemForm::Attribute},
      {ITEM_RDN, ITEM_RDN, ItemForm::RDN},
      {ITEM_VALUE_1, ITEM_VALUE_1, ItemForm::Value},
      {ITEM_VALUE_2, ITEM_VALUE_5, ItemForm::Value},
      {ITEM_VALUE_6, ITEM_VALUE_6, ItemForm::Value},
      {ITEM_VALUE_7, ITEM_VALUE_12, ItemForm::Value},
      {ITEM_TIME_1, ITEM_TIME_1, ItemForm::Time},
      {ITEM_TIME_2, ITEM_TIME_6, ItemForm::Time},
      {ITEM_TIME_7, ITEM_TIME_12, ItemForm::Time},
  };
  for (const Run& run : kRuns) {
    if (type >= run.first && type <= run.last) return run.form;
  }
  return ItemForm::Unknown;
}

}  // namespace vtx
