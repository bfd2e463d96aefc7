// The numbers of the verbs that the test servers answer, written out from the directory's protocol.
// They do not come from the library's own list, so that a verb the library sends under a wrong
// number reaches no handler and fails its test. Add a verb here by its protocol number when a test
// server comes to answer it.
#pragma once

#include <cstdint>
#include <ostream>

namespace vtx::test {

enum class Verb : uint32_t {
  ResolveName = 1,
  ReadObjectInfo = 2,
  Read = 3,
  Compare = 4,
  List = 5,
  Search = 6,
  AddEntry = 7,
  RemoveEntry = 8,
  ModifyEntry = 9,
  ModifyRDN = 10,
  DefineAttr = 11,
  ReadAttrDef = 12,
  RemoveAttrDef = 13,
  DefineClass = 14,
  ReadClassDef = 15,
  ModifyClassDef = 16,
  RemoveClassDef = 17,
  ListContainableClasses = 18,
  GetEffectiveRights = 19,
  ListPartitions = 22,
  SplitPartition = 23,
  JoinPartitions = 24,
  AddReplica = 25,
  RemoveReplica = 26,
  OpenStream = 27,
  LinkReplica = 30,
  ChangeReplicaType = 31,
  SyncPartition = 38,
  SyncSchema = 39,
  BeginMoveEntry = 42,
  FinishMoveEntry = 43,
  BackupEntry = 45,
  RestoreEntry = 46,
  Control = 48,
  CloseIteration = 50,
  MutateEntry = 51,
  GetServerNetAddress = 53,
  SetKeys = 54,
  ChangePassword = 55,
  VerifyPassword = 56,
  BeginLogin = 57,
  FinishLogin = 58,
  BeginAuthentication = 59,
  FinishAuthentication = 60,
  Logout = 61,
  RepairTimestamps = 63,
  MergeEntries = 69,
  ChangeTreeName = 70,
  PartitionEntryCount = 71,
  CheckLoginRestrictions = 72,
  AbortPartitionOperation = 76,
  PartitionFunction = 78,
  ReadReferences = 79,
  CheckConsoleOperator = 83,
  ResendEntry = 91,
  NewSchemaEpoch = 92,
  Console = 99,
  ReadStream = 100,
  WriteStream = 101,
  CreateOrphanPartition = 102,
  RemoveOrphanPartition = 103,
  Iterator = 110,
  CloseStream = 112,
  VRSetOperation = 120,
  VRGetOperation = 121,
  ChangeAttributeDef = 122,
  SchemaIsInUseLocally = 123,
  MultiObjectTransaction = 126,
  ReadSEVList = 127,
  Impersonate = 129,
};

constexpr uint32_t number(Verb verb) { return static_cast<uint32_t>(verb); }

inline void PrintTo(Verb verb, std::ostream* stream) { *stream << "verb " << number(verb); }

}  // namespace vtx::test
