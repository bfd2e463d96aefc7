// The calls that steer and query servers: console and control verbs, integration drivers and
// filters, rights, and the attributes that describe a server.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dclient/ops/control/replica_control.h"
#include "dclient/ops/drivers/drivers.h"
#include "dclient/ops/entries/attribute_values.h"
#include "dclient/ops/entries/rights.h"
#include "dclient/ops/servers/trees.h"
#include "dsutil/bytes.h"
#include "dsutil/lists/id_list.h"
#include "dsutil/memory/heap.h"
#include "tests/fuzz/verbs/harness.h"
#include "vtx/console.h"
#include "vtx/drivers.h"
#include "vtx/entry_queries.h"
#include "vtx/errors.h"
#include "vtx/memory.h"
#include "vtx/server_info.h"

namespace vtx::fuzz {
namespace {

// What a call must leave as it is.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// Takes an array or a span of words. An empty range counts as untouched, so a call that filled
// every slot passes.
template <class Values>
bool untouched(const Values& values) {
  return std::all_of(std::begin(values), std::end(values),
                     [](uint32_t value) { return value == kUntouched; });
}

// Checks an ID list that a call handed out, and frees it.
void lookAtIDs(uint32_t* ids) {
  if (ids == nullptr) return;
  const int32_t length = IDListLength(ids);
  if (length < 0) fail("an ID list is malformed");
  // One word more than the length is looked at: a list of length 3 covers 16 bytes. The cast needs
  // the check above, since a negative length would become a huge size.
  lookAt(ids, sizeof(uint32_t) * (static_cast<size_t>(length) + 1));
  DMFree(ids);
}

// Checks a filter array at the start of `buffer`, and the names it points to.
void lookAtFilter(const Context& context, const void* buffer, uint32_t size) {
  const Area area = areaOf(buffer, size);
  const auto* slots = static_cast<const void* const*>(buffer);
  // Each group is a class name, further names and a null; a null where a class name would stand
  // ends the array. For User, CN, Surname, null, Group, null, null the inner loop stops at slots 3
  // and 5, and the outer one steps on to 4 and then 6, where it returns.
  for (size_t slot = 0;; ++slot) {
    // Tested before the slot is read: with 64 bytes and 8-byte pointers, slot 7 still fits and
    // slot 8 does not.
    if ((slot + 1) * sizeof(void*) > size) fail("a filter runs past its buffer");
    const void* name = slots[slot];
    if (name == nullptr) return;  // no more classes
    lookAtText(context, name, area);
    for (++slot;; ++slot) {
      if ((slot + 1) * sizeof(void*) > size) fail("a filter runs past its buffer");
      if (slots[slot] == nullptr) break;
      lookAtText(context, slots[slot], area);
    }
  }
}

// The array outlives the call, so the pointer may be handed on, but the next call on the same
// thread overwrites it.
const void* const* someFilter(const Context& c) {
  static thread_local std::array<const void*, 7> filter;
  filter = {c.text(u"User"), c.text(u"CN"), c.text(u"Surname"), nullptr, c.text(u"Group"),
            nullptr,         nullptr};
  return filter.data();
}

// Hands the caller a referral with one address, to be released with DMFree. The pointer starts as
// null, so the call that adds the address has to create the referral.
Referral* someReferral() {
  const uint8_t address[] = {0x02, 0x0C, 127, 0, 0, 1};
  Referral* referral = nullptr;
  AddAddressToReferral(&referral, TRANSPORT_TCP, sizeof address, address);
  return referral;
}

// Exactly the room for any DN in the context's form.
std::vector<uint8_t> dnRoom(const Context& c) {
  if (!c.unicode()) return std::vector<uint8_t>(VTX_LOCAL_DN_SIZE);
  const bool tuned = (DDCContextFlags(c) & CTX_TUNED_NAMES) != 0;
  return std::vector<uint8_t>(tuned ? VTX_TUNED_NAME_SIZE : VTX_DN_SIZE);
}

// The verb takes no size, so the buffer must hold the longest name of the context's form. Being no
// larger, it also makes an overrun leave the allocation.
void getDriverSet(const Context& c) {
  std::vector<uint8_t> dn = dnRoom(c);
  if (DDCGetIntegrationDriverSet(c, dn.data()) == 0)
    lookAtText(c, dn.data(), areaOf(dn.data(), dn.size()));
}

// Reads a filter with a buffer that grows to the size the call asks for. If 64 bytes are too few
// and the call sets `size` to 200, the second attempt passes 200; after three attempts it gives
// up.
void readFilter(const Context& c, int32_t (*read)(const Context&, uint32_t*, void*)) {
  uint32_t size = 64;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<uint8_t> buffer(size);
    // Kept because the call may overwrite `size`; the filter is checked against the room that
    // really existed.
    const uint32_t given = size;
    const int32_t result = read(c, &size, buffer.data());
    if (result == 0) return lookAtFilter(c, buffer.data(), given);
    // Another attempt needs a larger size than the last, or the same call would be repeated, and
    // at most 2 MiB (1 << 21), which bounds what a reply can make this allocate.
    if (result != ERR_INSUFFICIENT_BUFFER || size <= given || size > 1 << 21) return;
  }
}

// Asks for the same list in three kinds. Names and GUIDs are reached through pointers into the
// buffer, while entry IDs stand in the list itself.
void securityEquivalences(const Context& c) {
  for (const uint32_t kind : {SEV_DNS, SEV_GUIDS, SEV_ENTRY_IDS}) {
    // A new, zeroed buffer for each kind, so a count found after a failure was put there by that
    // call and not by an earlier one.
    std::vector<uint8_t> buffer(600);
    auto* list = reinterpret_cast<SEVList*>(buffer.data());
    const Area area = areaOf(buffer.data(), buffer.size());
    if (DDCGetSEVList(c, kind, c.text(u"CN=Ann.O=Sales"), size32(buffer), list) != 0) {
      if (list->count != 0) fail("a failed list is not empty");
      continue;
    }
    const uint32_t count = list->count;
    if (kind == SEV_ENTRY_IDS) {
      if (sizeof(SEVList) + count * sizeof(uint32_t) > buffer.size())
        fail("entry IDs run past the buffer");
      lookAt(list->entryIDs, count * sizeof(uint32_t));
      continue;
    }
    if (sizeof(SEVList) + count * sizeof(void*) > buffer.size())
      fail("the list runs past the buffer");
    for (uint32_t i = 0; i < count; ++i) {
      if (kind == SEV_DNS) {
        lookAtText(c, list->dns[i], area);
      } else {
        const auto* guid = reinterpret_cast<const uint8_t*>(list->guids[i]);
        if (guid < buffer.data() || guid + sizeof(GUID) > buffer.data() + buffer.size())
          fail("a GUID lies outside the buffer");
        lookAt(guid, sizeof(GUID));
      }
    }
  }
}

// Each entry pairs a label with a function that gets a context. The lambdas capture nothing, so
// what a verb needs is built inside its own entry. Where a verb hands nothing back, its result is
// ignored, as either outcome is acceptable.
const VerbCall kCalls[] = {
    {"console without reply",
     [](const Context& c) {
       DDCExplicitReload(c, c.text(u"O=Sales"));
       DDCExplicitReload(c, nullptr);
       DDCScheduleProcess(c, PROCESS_WITH_ENTRY, 1, 0);
       DDCScheduleProcess(c, 2, 1, SCHEDULE_WITHOUT_ENTRY);
       const void* names[] = {c.text(u"Alpha"), c.text(u"Beta")};
       const DCServerState state{SERVER_STATE_VALUE | SERVER_STATE_NAMES, 1, 2, 3, names};
       DDCServerStateControl(c, &state);
       DDCSchemaSyncControl(c, 0, SCHEMA_SYNC_VALUE, 5);
       DDCChangeCacheControl(c, c.text(u"O=Sales"));
     }},
    {"versions",
     [](const Context& c) {
       std::array<uint32_t, 4> values{1, 2, 3, 4};
       uint32_t count = size32(values);
       DDCVersionControl(c, 0, &count, values.data());
       // The first call may have changed both the values and the count, so both are set again; the
       // pattern then shows which slots the second call writes.
       values.fill(kUntouched);
       count = size32(values);
       if (DDCVersionControl(c, 1, &count, values.data()) == 0) {
         // Has to come first, as subspan() requires a count of at most 4. With a count of 2, slots
         // 2 and 3 must still hold the pattern.
         if (count > values.size()) fail("more versions than room");
         lookAt(values.data(), count * sizeof(uint32_t));
         if (!untouched(std::span{values}.subspan(count))) fail("a version beyond the count");
       }
     }},
    {"transport parameters",
     [](const Context& c) {
       DCTransportParameters parameters{PARAMETERS_READ | 0x2 | 0x10 | 0x80 | 0x400, {}};
       // The braces above set the values to zero, which could not be told from a zero that the
       // call wrote.
       std::fill(std::begin(parameters.values), std::end(parameters.values), kUntouched);
       if (DDCTransportControl(c, 1, &parameters) == 0) {
         // Values of the bits 0x2, 0x10 and 0x80.
         lookAt(&parameters, sizeof parameters);
         const auto& v = parameters.values;
         if (!untouched(std::array{v[1], v[2], v[4], v[5]})) fail("an unselected value is set");
       }
       parameters.selector = 0x4 | 0x40;
       DDCTransportControl(c, 1, &parameters);
     }},
    {"process parameters",
     [](const Context& c) {
       DCProcessParameters parameters{PARAMETERS_READ | 0x2 | 0x200 | 0x400 | 0x1000000, {}};
       std::fill(std::begin(parameters.values), std::end(parameters.values), kUntouched);
       if (DDCProcessControl(c, 0, &parameters) == 0) {
         // The bits 0x2, 0x400, 0x200 and 0x1000000 have the slots 0, 8, 9 and 16.
         lookAt(&parameters, sizeof parameters);
         for (size_t slot = 0; slot < std::size(parameters.values); ++slot) {
           // Slots do not follow the order of the bits: 0x200 has slot 9 and the higher 0x400 has
           // slot 8. They are therefore listed, and must change together with the selector above.
           const bool selected = slot == 0 || slot == 8 || slot == 9 || slot == 16;
           if (!selected && parameters.values[slot] != kUntouched)
             fail("an unselected value is set");
         }
       }
       parameters.selector = 0x8 | 0x800000;
       DDCProcessControl(c, 0, &parameters);
     }},
    {"write parameter",
     [](const Context& c) {
       DDCWriteParmControl(c, 7, SYNTAX_BOOLEAN, 1, 2, 0);
       DDCWriteParmControl(c, 8, SYNTAX_NUMBER_1, 300, 2, 0);
       DDCWriteParmControl(c, 9, 0, 0, 0, WRITE_PARM_NO_VALUE);
     }},
    {"control verbs",
     [](const Context& c) {
       const DCPARTCNTL state{{1, 2, 3, 4}};
       DCCntlVerb(c, 0, 3);
       DCCntlID(c, 0, 4, 5);
       DCCntlID2(c, 0, 4, 5, 6);
       uint32_t result = 0;
       if (DCCntlIDRes(c, 0, 7, 8, &result) == 0) lookAt(&result, sizeof result);
       DCCntlSetControlState(c, 9, &state);
       DCCntlLockPartition(c, 9, &state);
       DCCntlControlState(c, 13, 9, &state);
       DCCntlSetReplicaState(c, 1, 2, 3);
       DCCntlAddSkulkAction(c, 1, 2, 3, 4, c.text(u"CN=Alpha.O=Servers"));
       std::array<uint32_t, 3> words{};
       if (DCCntlCheckSchemaSyncList(c, 5, &words[0], &words[1], &words[2]) == 0)
         lookAt(words.data(), sizeof words);
       uint32_t first = 0;
       uint32_t second = 0;
       if (DCAuxGetTraceStatus(c, &first, &second) == 0) lookAt(&second, sizeof second);
     }},
    {"ID lists",
     [](const Context& c) {
       // The call gets no length, so the list itself has to show its end; the last word does that
       // here.
       const uint32_t sent[] = {2, 7, 9, 0xFFFFFFFF};
       DCAuxSetSyncRestrictions(c, sent);
       uint32_t* ids = nullptr;
       if (DCAuxGetSyncRestrictions(c, &ids) == 0) lookAtIDs(ids);
       // The first list is freed by now. Without the reset, a second call that succeeds but stores
       // nothing would have it freed twice.
       ids = nullptr;
       if (DCAuxReadSchemaSyncList(c, 0, 3, &ids) == 0) lookAtIDs(ids);
     }},
    {"server list",
     [](const Context& c) {
       uint32_t count = 0;
       uint32_t* first = nullptr;
       uint32_t* second = nullptr;
       if (DCAuxReadServerList(c, &count, &first, &second) != 0) {
         // After a failure both pointers must still be null, or the return below would leak the
         // lists.
         if (first != nullptr || second != nullptr) fail("a failed read hands out lists");
         return;
       }
       for (const uint32_t* ids : {first, second}) {
         // Both sides are compared as signed 64-bit numbers. Against an unsigned count, a length
         // of -1 would turn into a huge number; this way it passes here and lookAtIDs() reports
         // the malformed list.
         if (IDListLength(ids) > static_cast<int64_t>(count)) fail("more IDs than pairs");
       }
       lookAtIDs(first);
       lookAtIDs(second);
     }},
    {"modify ring",
     [](const Context& c) {
       const DCREPLICA replica{c.text(u"CN=Alpha.O=Servers"), {1, 2, 3}};
       DCAuxModifyRing(c, 0, 1, 2, &replica);
     }},
    {"driver set",
     [](const Context& c) {
       DDCSetIntegrationDriverSet(c, c.text(u"CN=Drivers.O=Sales"));
       DDCSetIntegrationDriverSet(c, nullptr);
       getDriverSet(c);
     }},
    {"driver set with tuned names", withTunedNames<getDriverSet>},
    {"driver state",
     [](const Context& c) {
       DCDriverState driver{};
       const void* name = c.text(u"CN=Driver.O=Sales");
       // The name has 17 characters, which makes 18 with its terminator: 18 bytes in local form,
       // 36 in Unicode. Another name needs other numbers here.
       std::memcpy(&driver.dn, name, c.unicode() ? 36 : 18);
       DDCSetIntegrationDriverState(c, &driver);
       if (DDCGetIntegrationDriverState(c, &driver) == 0)
         lookAt(&driver.state, sizeof driver.state);
       DDCReSyncDriver(c, 0, c.text(u"CN=Driver.O=Sales"));
       DDCUpdateDriverTimestamp(c, 1, 2);
       const uint8_t data[] = {1, 2, 3};
       DCMigrateApplication(c, 0, c.text(u"CN=App.O=Sales"), sizeof data, data);
     }},
    {"replication filter",
     [](const Context& c) {
       DDCSetReplicationFilter(c, REPLICATION_FILTER_SET, 0, someFilter(c));
       DDCSetReplicationFilter(c, REPLICATION_FILTER_CLEAR, 0, nullptr);
       readFilter(c, [](const Context& context, uint32_t* size, void* buffer) {
         return DDCGetReplicationFilter(context, 0, size, buffer);
       });
     }},
    {"driver filter",
     [](const Context& c) {
       DDCSetIntegrationDriverFilter(c, 0, someFilter(c));
       readFilter(c, [](const Context& context, uint32_t* size, void* buffer) {
         return DDCGetIntegrationDriverFilter(context, size, buffer);
       });
     }},
    {"partition entry count",
     [](const Context& c) {
       uint32_t count = 0;
       if (DDCGetPartitionEntryCount(c, &count) == 0) lookAt(&count, sizeof count);
     }},
    {"effective privileges",
     [](const Context& c) {
       uint32_t privileges = 0;
       uint32_t second = 0;
       if (DDCGetEffectivePrivileges(c, c.text(u"CN=Ann.O=Sales"), c.text(u"Title"), &privileges) ==
           0)
         lookAt(&privileges, sizeof privileges);
       const void* dns[] = {c.text(u"CN=Bob.O=Sales"), c.text(u"O=Sales"), nullptr};
       if (DCEffectivePrivileges(c, c.text(u"CN=Ann.O=Sales"), c.text(u"Title"), dns, &privileges,
                                 &second) == 0)
         lookAt(&second, sizeof second);
       DDCCheckConsoleOperator(c, c.text(u"CN=Admin"));
     }},
    {"security equivalences", securityEquivalences},
    {"security equivalences with tuned names", withTunedNames<securityEquivalences>},
    {"network addresses",
     [](const Context& c) {
       Referral* addresses = nullptr;
       if (DCGetNetAddresses(c, c.text(u"Network Address"), &addresses) != 0) return;
       if (addresses == nullptr) fail("no addresses after success");
       lookAt(addresses, SizeOfReferral(addresses));
       DMFreePersist(addresses);
     }},
    {"server state",
     [](const Context& c) {
       uint32_t state = 0;
       if (DCGetWRQServerState(c, c.text(u"State"), &state) == 0) lookAt(&state, sizeof state);
     }},
    {"read values",
     [](const Context& c) {
       std::vector<uint8_t> buffer(512);
       uint32_t handle = VTX_NO_ITERATION;
       uint32_t syntax = 0;
       uint32_t count = 0;
       uint32_t left = 0;
       const uint8_t* position = nullptr;
       if (DCReadValues(c, &handle, c.text(u"Title"), size32(buffer), buffer.data(), &syntax,
                        &count, &left, &position) == 0) {
         // The call hands back a place in the caller's buffer and the number of bytes from there
         // on, so start and end are both tested.
         if (position < buffer.data() || position + left > buffer.data() + buffer.size())
           fail("the values lie outside the buffer");
         lookAt(position, left);
       }
       const TIMESTAMP since{1, 2, 3};
       const uint8_t* end = nullptr;
       // The first call may have left an iteration in the handle; the second verb must start a new
       // one.
       handle = VTX_NO_ITERATION;
       if (DC2ReadValues(c, &handle, &since, 0, c.text(u"Title"), size32(buffer), buffer.data(),
                         &syntax, &count, &position, &end) == 0) {
         // The middle test keeps `end - position` from being negative, which the cast to size_t
         // would turn into a huge length.
         if (position < buffer.data() || end < position || end > buffer.data() + buffer.size())
           fail("the values lie outside the buffer");
         lookAt(position, static_cast<size_t>(end - position));
       }
     }},
    {"suggest tree name",
     [](const Context& c) {
       Referral* referral = someReferral();
       DCSuggestNewTreeName(c, referral, referral);
       // One referral served as both arguments, so it is freed once, whatever the call returned.
       DMFree(referral);
     }},
};

}  // namespace
}  // namespace vtx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vtx::fuzz::runVerbCall(vtx::fuzz::kCalls, data, size);
}
