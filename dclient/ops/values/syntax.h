#pragma once

#include <array>

#include "vtx/values.h"

namespace vtx {

// The form that the values of one or more syntaxes have, in memory and on the wire.
enum class ValueForm : uint8_t {
  Unknown,
  NoData,
  Bytes,
  Boolean,
  Number,
  TimeStamp,
  String,
  DN,
  ClassName,
  StringList,
  FaxNumber,
  NetAddress,
  OctetList,
  Email,
  Path,
  ReplicaPointer,
  ACL,
  BackLink,
  TypedName,
};

inline constexpr auto kValueForms = [] {
  using enum ValueForm;
  std::array<ValueForm, SYNTAX_NUMBER_4 + 1> forms{};
  const auto give = [&](ValueForm form, auto... syntaxes) { ((forms[syntaxes] = form), ...); };
  give(NoData, SYNTAX_NO_DATA);
  give(Bytes, SYNTAX_BYTES_1, SYNTAX_BYTES_2);
  give(Boolean, SYNTAX_BOOLEAN);
  give(Number, SYNTAX_NUMBER_1, SYNTAX_NUMBER_2, SYNTAX_NUMBER_3, SYNTAX_NUMBER_4);
  give(TimeStamp, SYNTAX_TIME_STAMP);
  give(String, SYNTAX_STRING_1, SYNTAX_STRING_2, SYNTAX_STRING_3, SYNTAX_STRING_4, SYNTAX_STRING_5);
  give(DN, SYNTAX_DN);
  give(ClassName, SYNTAX_CLASS_NAME);
  give(StringList, SYNTAX_STRING_LIST_1, SYNTAX_STRING_LIST_2);
  give(FaxNumber, SYNTAX_FAX_NUMBER);
  give(NetAddress, SYNTAX_NET_ADDRESS);
  give(OctetList, SYNTAX_OCTET_LIST);
  give(Email, SYNTAX_EMAIL);
  give(Path, SYNTAX_PATH);
  give(ReplicaPointer, SYNTAX_REPLICA_POINTER);
  give(ACL, SYNTAX_ACL);
  give(BackLink, SYNTAX_BACK_LINK_1, SYNTAX_BACK_LINK_2);
  give(TypedName, SYNTAX_TYPED_NAME);
  return forms;
}();

constexpr ValueForm formOf(uint32_t syntax) {
  return syntax < kValueForms.size() ? kValueForms[syntax] : ValueForm::Unknown;
}

// Whether a replica pointer has its `extra` number on the wire.
enum class ReplicaForm : bool { Plain, Extended };

constexpr ReplicaForm replicaForm(uint32_t extended) { return ReplicaForm{extended != 0}; }

}  // namespace vtx
