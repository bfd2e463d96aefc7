// The calls that change entries, partitions and the schema, and their transactions.
#include <array>
#include <cstring>
#include <vector>

#include "dclient/ops/changes/one_attribute.h"
#include "dclient/ops/entries/queries.h"
#include "dclient/ops/partitions/move.h"
#include "dclient/ops/schema/upkeep.h"
#include "dsutil/bytes.h"
#include "tests/fuzz/verbs/harness.h"
#include "vtx/changes.h"
#include "vtx/drivers.h"
#include "vtx/entry_queries.h"
#include "vtx/memory.h"
#include "vtx/partitions.h"
#include "vtx/schema.h"
#include "vtx/transaction.h"

namespace vtx::fuzz {
namespace {

constexpr TIMESTAMP kTimeStamp{1700000000, 2, 7};
const uint32_t kNumber = 42;
// Large enough that a list of such values takes more than one request.
const std::array<uint8_t, 3000> kBlob{};

// `type` is 0 for a plain value and a CHANGE_ code when the value is one step of a modification.
// The value keeps bare pointers to both texts, and callers build several values before they use
// any, so a text must stay valid while later ones are made.
DCVALUE stringValue(const Context& context, std::u16string_view attribute, std::u16string_view text,
                    uint32_t type = 0) {
  return {type, SYNTAX_STRING_2, 0, 0, context.text(attribute), {}, context.text(text)};
}

// Here the size is given, since the bytes have no terminator to end them. The value points at the
// shared array, so copies of it cost no further 3000 bytes.
DCVALUE blobValue(const Context& context, uint32_t type = 0) {
  return {type, SYNTAX_BYTES_1, 0, size32(kBlob), context.text(u"Photo"), {}, kBlob.data()};
}

// A few values of several syntaxes.
std::vector<DCVALUE> someValues(const Context& context, uint32_t type = 0) {
  return {stringValue(context, u"Surname", u"Eastman", type),
          {type, SYNTAX_NUMBER_1, 0, 0, context.text(u"Room"), {}, &kNumber},
          {type, SYNTAX_DN, 0, 0, context.text(u"Manager"), {}, context.text(u"CN=Ann.O=Sales")},
          {type, SYNTAX_TIME_STAMP, 0, 0, context.text(u"Since"), {}, &kTimeStamp}};
}

// So many values that they travel in chunks.
std::vector<DCVALUE> manyValues(const Context& context, uint32_t type = 0) {
  // Thirty values of 3000 bytes come to 90,000 bytes of data to send, all read from the one array.
  return std::vector<DCVALUE>(30, blobValue(context, type));
}

// A change of each type.
std::vector<DCVALUE> someChanges(const Context& context) {
  // Removing and clearing an attribute concern no single value, so their last field is null; the
  // other three types carry the text that they add, remove or write over.
  return {{CHANGE_REMOVE_ATTRIBUTE, SYNTAX_STRING_2, 0, 0, context.text(u"Title"), {}, nullptr},
          stringValue(context, u"Title", u"Agent", CHANGE_ADD_VALUE),
          stringValue(context, u"Surname", u"Eastman", CHANGE_REMOVE_VALUE),
          stringValue(context, u"Room", u"201", CHANGE_OVERWRITE_VALUE),
          {CHANGE_CLEAR_ATTRIBUTE, SYNTAX_STRING_2, 0, 0, context.text(u"Room"), {}, nullptr}};
}

using Address = std::vector<uint8_t>;

// Starts from null and passes the pointer's address to each call, so that the referral can be
// created and replaced as it grows. The caller owns the result and frees it with DMFree, which
// OwnedReferral does.
Referral* referralOf(std::initializer_list<Address> addresses) {
  Referral* referral = nullptr;
  for (const Address& address : addresses) {
    AddAddressToReferral(&referral, TRANSPORT_TCP, static_cast<uint32_t>(address.size()),
                         address.data());
  }
  return referral;
}

// Frees the referral when the scope ends, after the verb that reads it has returned. A copy would
// hold the same pointer and free it again, so keep each referral in one named object.
struct OwnedReferral {
  explicit OwnedReferral(Referral* made) : referral(made) {}
  ~OwnedReferral() { DMFree(referral); }
  Referral* referral;
};

// The port comes first and the IPv4 address after it, six bytes in all. The two differ in port and
// in last byte, so a referral made of both holds two distinct loopback addresses.
const Address kAddress1{0x02, 0x0C, 127, 0, 0, 1};
const Address kAddress2{0x02, 0x0D, 127, 0, 0, 2};

// Checks a partition record of the fields in `mask`, and returns its size.
size_t lookAtPartition(const Context& context, const void* record, uint32_t mask, Area area) {
  // A record has no layout of its own to read: its fields follow one another in the order of their
  // mask bits, and those not asked for take no room. An empty `area` means that the buffer's
  // bounds are unknown, as in a callback.
  const auto* at = static_cast<const uint8_t*>(record);
  size_t offset = 0;
  // Doubling `field` visits the bits from lowest to highest, so the offsets come out right only
  // while the constants ascend in the order in which the fields are stored.
  for (uint32_t field = PARTITION_RETURNED_FIELDS; field <= PARTITION_NUMBER_5; field <<= 1) {
    if ((mask & field) == 0) continue;
    if (field == PARTITION_DN) {
      // The name is a pointer and starts at a multiple of its alignment. With 8-byte pointers,
      // offset 20 becomes (20 + 7) & ~7 = 24, while 24 stays as it is.
      offset = (offset + alignof(void*) - 1) & ~(alignof(void*) - 1);
      const void* dn = nullptr;
      lookAt(at + offset, sizeof dn);
      // Copied out rather than read through a cast, as the record lies in plain bytes. The text
      // that it points to is then checked against the same area as the record.
      std::memcpy(&dn, at + offset, sizeof dn);
      lookAtText(context, dn, area);
      offset += sizeof dn;
    } else {
      // Apart from the name, a field is either a time stamp or a 32-bit number; the boolean takes
      // four bytes too.
      const size_t size = field == PARTITION_TIME_STAMP ? sizeof(TIMESTAMP) : sizeof(uint32_t);
      if (!area.empty() && at + offset + size > area.data() + area.size())
        fail("a partition record runs past its buffer");
      lookAt(at + offset, size);
      if (field == PARTITION_BOOLEAN && at[offset] > 1) fail("a boolean is neither 0 nor 1");
      offset += size;
    }
  }
  // Pads the end so that the next record's pointer is aligned as well: with 8-byte pointers, a
  // record that ends at 36 counts as 40. Without a name in the mask there is no pointer and no
  // padding.
  if ((mask & PARTITION_DN) != 0) offset = (offset + alignof(void*) - 1) & ~(alignof(void*) - 1);
  return offset;
}

// The same mask has to go into the request and into lookAtPartition, which would otherwise look
// for fields at the wrong offsets.
constexpr uint32_t kPartitionMask = PARTITION_RETURNED_FIELDS | PARTITION_ROOT_ID |
                                    PARTITION_NUMBER_1 | PARTITION_TIME_STAMP | PARTITION_DN |
                                    PARTITION_BOOLEAN | PARTITION_NUMBER_5;

// Success must leave the operation at MOT_UNKNOWN. A refusal may name an operation or leave it
// unknown.
void checkVerdict(const DCMOTErrorInfo& verdict) {
  if (verdict.status == 0 && verdict.operation != MOT_UNKNOWN)
    fail("an accepted transaction names a refused operation");
  // Relies on MOT_ADD being the highest code of an operation that can be refused.
  if (verdict.operation != MOT_UNKNOWN && verdict.operation > MOT_ADD)
    fail("a refused operation is not one of the transaction's");
}

// Adds operations until one fails, then commits.
void transact(const Context& context, std::span<const std::pair<uint32_t, const void*>> steps) {
  for (const auto& [operation, record] : steps) {
    DCMOTErrorInfo verdict{};
    const int32_t result = DDCMultiObjectTransaction(context, 0, operation, record, &verdict);
    checkVerdict(verdict);
    // A refusal can arrive in the verdict while the call itself returns 0, so either one ends the
    // sequence. The closing commit or discard is the last of `steps` and is then not sent.
    if (result != 0 || verdict.status != 0) return;
  }
}

void listPartitions(const Context& c) {
  std::vector<uint8_t> buffer(300);
  std::vector<uint8_t> server(VTX_TUNED_NAME_SIZE);
  // The names that the records point to must lie in this buffer too, so one area serves for the
  // records and their texts.
  const Area area = areaOf(buffer.data(), buffer.size());
  // Nothing in the arguments changes from page to page. The bound of four ends the loop even if
  // each reply announces more records.
  for (int page = 0; page < 4; ++page) {
    uint32_t count = 0;
    if (DDCListPartitionsToBuffer(c, 0, kPartitionMask, size32(buffer), buffer.data(), &count,
                                  server.data()) != 0)
      return;
    if (count == 0) return;
    lookAtText(c, server.data(), areaOf(server.data(), server.size()));
    // Records lie one after another, each aligned for its pointers.
    const uint8_t* record = buffer.data();
    // Each record's padded size is the step to the next, so a wrong size would shift every later
    // record on the page.
    for (uint32_t i = 0; i < count; ++i) record += lookAtPartition(c, record, kPartitionMask, area);
  }
}

// Each entry builds its arguments afresh from the context that it gets. Many drop the verb's
// result, because a failure is a valid outcome; the checks concern what a call hands back.
const VerbCall kCalls[] = {
    {"create",
     [](const Context& c) {
       const auto values = someValues(c);
       DDCCreateEntry(c, c.text(u"CN=Cid"), size32(values), values.data());
     }},
    {"create in chunks",
     [](const Context& c) {
       const auto values = manyValues(c);
       DDCCreateEntryEx(c, c.text(u"CN=Cid"), size32(values), values.data(), CREATE_OPTION);
     }},
    {"create named by specifier",
     [](const Context& c) {
       DDCSetContextFlags(c, CTX_ESPEC_NAMES, 0);
       auto values = manyValues(c);
       // The entry's name travels as the first value, with a null attribute, and the name argument
       // of the call is null as well. With it there are 31 values, so this form is sent in chunks
       // too.
       values.insert(values.begin(), stringValue(c, u"", u"CN=Cid"));
       values.front().attribute = nullptr;
       DDCCreateEntry(c, nullptr, size32(values), values.data());
     }},
    {"modify",
     [](const Context& c) {
       const auto changes = someChanges(c);
       DDCModifyEntry(c, size32(changes), changes.data());
     }},
    {"modify in chunks",
     [](const Context& c) {
       // Every value gets the change type, so each of the thirty is an addition of its own.
       const auto changes = manyValues(c, CHANGE_ADD_VALUE);
       DDCModifyEntry(c, size32(changes), changes.data());
     }},
    {"remove attribute", [](const Context& c) { DDCRemoveAttribute(c, c.text(u"Title")); }},
    {"modify RDN", [](const Context& c) { DDCModifyRDN(c, c.text(u"CN=Dan"), 1); }},
    {"remove entry", [](const Context& c) { DDCRemoveEntry(c); }},
    {"remove subtree", [](const Context& c) { DDCRemoveSubtree(c); }},
    {"mutate entry", [](const Context& c) { DDCMutateEntry(c, 1, c.text(u"User")); }},
    {"resend entry", [](const Context& c) { DDCResendEntry(c); }},
    {"merge entries",
     [](const Context& c) {
       // Runs the verb once with a time stamp and once with null in its place.
       DDCMergeEntries(c, &kTimeStamp, 0);
       DDCMergeEntries(c, nullptr, 9);
     }},
    {"set replica pointer",
     [](const Context& c) {
       const OwnedReferral referral{referralOf({kAddress1, kAddress2})};
       DDCSetReplicaPointer(c, 1, 2, referral.referral, 3);
     }},
    {"add and delete member",
     [](const Context& c) {
       DCAddMember(c, c.text(u"Member"), c.text(u"CN=Ann.O=Sales"));
       DCDeleteMember(c, c.text(u"Member"), c.text(u"CN=Ann.O=Sales"));
     }},
    {"server version and state",
     [](const Context& c) {
       DCModifyWRQServerVersion(c, c.text(u"Version"), c.text(u"4.0"));
       DCSetWRQServerState(c, c.text(u"State"), 3);
     }},
    {"set network addresses",
     [](const Context& c) {
       const OwnedReferral referral{referralOf({kAddress1, kAddress2})};
       DCSetNetworkAddresses(c, c.text(u"Network Address"), referral.referral);
     }},
    {"compare",
     [](const Context& c) {
       const void* value = c.text(u"Eastman");
       // Counts bytes, terminator included: "Eastman" is 7 characters and a NUL, which makes 8
       // bytes, or 16 in Unicode at two bytes each.
       const uint32_t length = c.unicode() ? 16 : 8;
       uint32_t matches = 0;
       // The answer is judged only after a call that succeeded, as the comparison with 1 is
       // skipped on an error.
       if (DDCCompareAttribute(c, c.text(u"Surname"), SYNTAX_STRING_2, length, value, &matches) ==
               0 &&
           matches > 1)
         fail("a comparison is neither true nor false");
       DDCCompareAttributeEx(c, c.text(u"Room"), SYNTAX_NUMBER_1, sizeof kNumber, &kNumber, 1,
                             &matches);
       lookAt(&matches, sizeof matches);
     }},
    {"is member",
     [](const Context& c) {
       // Starts at 0, so that it can be looked at even if the call fails before it writes an
       // answer.
       uint32_t member = 0;
       DCIsMember(c, c.text(u"Member"), c.text(u"CN=Ann.O=Sales"), &member);
       lookAt(&member, sizeof member);
     }},
    {"transaction",
     [](const Context& c) {
       const auto values = someValues(c);
       const auto changes = someChanges(c);
       // The records point into `values` and `changes`, so both vectors must stay unchanged until
       // transact returns.
       const DCMOTAddEntry add{0, c.text(u"CN=Cid.O=Sales"), size32(values), values.data()};
       const DCMOTModifyEntry modify{0, c.text(u"CN=Ann.O=Sales"), size32(changes), changes.data()};
       const DCMOTRenameEntry rename{0, c.text(u"CN=Bob.O=Sales"), c.text(u"CN=Rob")};
       const DCMOTRemoveEntry remove{0, c.text(u"CN=Eve.O=Sales")};
       // One operation of each kind, and then the commit, which takes no record. The commit has to
       // stay last, for transact sends the steps in this order.
       const std::pair<uint32_t, const void*> steps[] = {{MOT_ADD, &add},
                                                         {MOT_MODIFY, &modify},
                                                         {MOT_RENAME, &rename},
                                                         {MOT_REMOVE, &remove},
                                                         {MOT_COMMIT, nullptr}};
       transact(c, steps);
     }},
    {"transaction in several requests",
     [](const Context& c) {
       // Each of the two operations carries 25 values of 3000 bytes, 75,000 bytes of data. The
       // sequence ends in a discard, so this path closes a transaction without a commit.
       const auto values = std::vector<DCVALUE>(25, blobValue(c));
       const DCMOTAddEntry add{0, c.text(u"CN=Cid.O=Sales"), size32(values), values.data()};
       const DCMOTModifyEntry modify{0, c.text(u"CN=Ann.O=Sales"), size32(values), values.data()};
       const std::pair<uint32_t, const void*> steps[] = {
           {MOT_ADD, &add}, {MOT_MODIFY, &modify}, {MOT_DISCARD_1, nullptr}};
       transact(c, steps);
       // Without a place for the verdict, a refusal must be the result.
       DDCMultiObjectTransaction(c, 0, MOT_ADD, &add, nullptr);
       // Ends the transaction that the addition above belongs to, again with no place for a
       // verdict.
       DDCMultiObjectTransaction(c, 0, MOT_COMMIT, nullptr, nullptr);
     }},
    {"transaction query",
     [](const Context& c) {
       std::array<DCMOTOperationInfo, 8> operations{};
       uint32_t count = 0;
       if (DDCMultiObjectTransactionQuery(c, size32(operations), &count, operations.data()) != 0)
         return;
       // The upper bound must be checked before the span is cut, since first() requires a count
       // within the array's eight places.
       if (count < 2 || count > operations.size()) fail("a query lists a wrong number");
       for (const DCMOTOperationInfo& info : std::span{operations}.first(count)) {
         lookAt(&info, sizeof info);
         // The flag and the operation must agree: an operation is marked as known exactly when its
         // code is not MOT_UNKNOWN.
         if ((info.known != 0) != (info.operation != MOT_UNKNOWN)) fail("an operation is unknown");
       }
     }},
    {"partition verbs",
     [](const Context& c) {
       // No result is looked at, so each verb is sent even if the one before it failed.
       DDCSplitPartition(c, 1);
       DDCJoinPartitions(c, 2);
       DDCAbortPartitionOperation(c, 3);
       DDCRepairTimeStamps(c, 4);
       DDCRequestPartitionSync(c, 5);
       DDCSendAllUpdates(c);
       DDCCreateOrphanPartition(c, c.text(u"O=Orphan"));
       DDCRemoveOrphanPartition(c);
     }},
    {"replica verbs",
     [](const Context& c) {
       const void* server = c.text(u"CN=Alpha.O=Servers");
       DDCAddReplica(c, 0, server, 1);
       DDCChangeReplicaType(c, 0, server, 2);
       DDCRemoveReplica(c, 0, server);
     }},
    {"receive all updates",
     [](const Context& c) {
       // Taken before the call and compared after it whatever the result, so a failure must leave
       // the context at its entry too.
       const uint32_t entry = DDCContextEntryID(c);
       DDCReceiveAllUpdates(c, c.text(u"CN=Alpha.O=Servers"));
       if (DDCContextEntryID(c) != entry) fail("the current entry has changed");
     }},
    {"list partitions to callback",
     [](const Context& c) {
       DDCListPartitionsToCB(
           c, PARTITIONS_OPTION_1, kPartitionMask,
           [](ContextHandle, const void* server, const void* partition, void* user) -> int32_t {
             // The context comes back through the user pointer. The const_cast at the call only
             // fits the parameter's type, as the callback reads it as const again.
             const Context& context = *static_cast<const Context*>(user);
             lookAtText(context, server);
             lookAtPartition(context, partition, kPartitionMask, anywhere());
             return 0;
           },
           const_cast<Context*>(&c));
     }},
    {"list partitions to buffer", listPartitions},
    {"list partitions to buffer with tuned names", withTunedNames<listPartitions>},
    {"partition info",
     [](const Context& c) {
       std::vector<uint8_t> buffer(200);
       std::vector<uint8_t> server(VTX_TUNED_NAME_SIZE);
       if (DDCGetPartitionInfo(c, kPartitionMask, size32(buffer), buffer.data(), server.data()) ==
           0) {
         lookAtText(c, server.data(), areaOf(server.data(), server.size()));
         lookAtPartition(c, buffer.data(), kPartitionMask, areaOf(buffer.data(), buffer.size()));
         uint32_t root = 0;
         // The root's ID is the second field: the mask has PARTITION_RETURNED_FIELDS first, which
         // takes four bytes, and PARTITION_ROOT_ID next. A mask without either would move it.
         std::memcpy(&root, buffer.data() + sizeof root, sizeof root);
         if (root != DDCContextEntryID(c)) fail("the partition found is rooted elsewhere");
       }
     }},
    {"move",
     [](const Context& c) {
       // The duplicate serves as the destination of both moves, one without a new name and one
       // with it, and is freed only after the second.
       ContextHandle parent = VTX_NO_HANDLE;
       if (DDCDuplicateContext(c, &parent) != 0) return;
       DDCMoveEntry(c, parent, 0, nullptr);
       DDCMoveEntry(c, parent, 0, c.text(u"CN=Dan"));
       DDCFreeContext(parent);
     }},
    {"attribute definitions",
     [](const Context& c) {
       const uint8_t identifier[] = {0x2A, 0x86, 0x48};
       const DCATTRDEFVALUE definition{1, SYNTAX_STRING_2, 0, 64, sizeof identifier, identifier};
       DDCDefineAttribute(c, c.text(u"Nickname"), &definition);
       DDCChangeAttributeDefinition(c, c.text(u"Nickname"), 1, 2, 3, sizeof identifier, identifier,
                                    4, 5, 6);
       DDCRemoveAttributeDefinition(c, c.text(u"Nickname"));
     }},
    {"class definitions",
     [](const Context& c) {
       const uint8_t identifier[] = {0x2A, 0x86, 0x48};
       // Lists of names end with a null pointer instead of having a count, so `none`, which holds
       // only that null, is an empty list.
       const void* attributes[] = {c.text(u"CN"), c.text(u"Surname"), nullptr};
       const void* classes[] = {c.text(u"Top"), nullptr};
       const void* none[] = {nullptr};
       const DCACL acl{7, c.text(u"CN"), c.text(u"CN=Admin")};
       const DCCLASSDEFVALUE definition{
           1,      sizeof identifier, identifier, {classes, none}, {attributes, none, attributes},
           nullptr};
       DDCDefineClass(c, c.text(u"Robot"), &definition);
       DDCAddOptionalsToClass(c, c.text(u"Robot"), attributes);
       // Access entries do carry a count: here both lists hold the one entry, while the calls
       // below pass 0 and null for the second.
       DDCModifyClassDefinition(c, c.text(u"Robot"), attributes, none, 1, &acl, 1, &acl);
       DDCChangeClassDefinition(c, c.text(u"Robot"), 1, sizeof identifier, identifier, attributes,
                                none, attributes, classes, none, 1, &acl, 0, nullptr);
       DDCChangeClassDefinition2(c, c.text(u"Robot"), 1, sizeof identifier, identifier, attributes,
                                 none, attributes, classes, none, 1, &acl, 0, nullptr, classes);
       DDCRemoveClass(c, c.text(u"Robot"));
     }},
    {"schema upkeep",
     [](const Context& c) {
       // The last argument goes with the kind of name: 0 beside an attribute, 1 beside a class.
       DDCSchemaIsInUseLocally(c, c.text(u"Surname"), 0);
       DDCSchemaIsInUseLocally(c, c.text(u"User"), 1);
       DDCNewSchemaEpoch(c);
       DCSchemaReset(c);
       DDCRequestSchemaSync(c, 3);
     }},
};

}  // namespace
}  // namespace vtx::fuzz

// The table is passed as an array, so its length goes with it and a new call needs only an entry
// there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
