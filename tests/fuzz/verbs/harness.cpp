/*
 * Runs one client call against server replies made from the input, and checks what the call gives
 * back. The first byte picks the call and the form of its strings; the rest goes to the shared
 * Replies object. A local shortcut in the library hands each verb to agent, which reads the
 * request and takes the next reply. The call then passes its results to the lookAt functions,
 * which compare records with the buffer's Area and read their bytes; a wrong result ends the
 * process in fail. Replies and strings are global, so inputs must run one at a time.
 */
#include "tests/fuzz/verbs/harness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <list>

#include "dclient/core/context/connection.h"
#include "dclient/core/messages/exchange.h"
#include "dsutil/names/tuned_name.h"
#include "tests/support/bytes.h"
#include "tests/support/loopback_config.h"
#include "tests/support/verb_numbers.h"
#include "vtx/address.h"
#include "vtx/entry_info.h"
#include "vtx/errors.h"
#include "vtx/library.h"
#include "vtx/module.h"

namespace vtx::fuzz {
namespace {

// The current entry of every context.
constexpr uint32_t kEntryID = 0x0E0E1D1D;
// More verbs than any call sends for one input: a call that goes on is one that loops.
constexpr uint32_t kMaxVerbs = 4096;
// Outside the row of coded errors: 1 to 254 become -601 to -854, but 255 stands for the bad
// station number.
constexpr uint8_t kBadStationCode = 255;
constexpr int32_t kFirstCodedError = -600;

// The replies of the current input, taken one per verb.
class Replies {
 public:
  // Keeps a view and no copy, so the bytes must outlive every verb that may still be sent.
  void reset(std::span<const uint8_t> input) {
    input_ = input;
    verbs_ = 0;
  }

  // A reply is one byte of code, two of length with the low byte first, then the data. The input
  // 00 05 00 61 62 means success and a claimed length of 5, though only two bytes are there to
  // copy.
  int32_t answer(uint32_t verb, uint32_t replyCount, const NCFRAGMENT* reply, uint32_t* length) {
    if (++verbs_ > kMaxVerbs) fail("the call sends verb after verb");
    *length = 0;
    // Closing an iteration always succeeds and takes nothing from the input, so cleaning up does
    // not shift the replies of later verbs.
    if (verb == number(test::Verb::CloseIteration)) return 0;
    // Too little is left for a header, so the rest is dropped and this verb and the later ones
    // fail alike. That lets a call come to its end on a short input.
    if (input_.size() < 3) {
      input_ = {};
      return ERR_REMOTE_FAILURE;
    }
    const uint8_t code = input_[0];
    *length = input_[1] | static_cast<uint32_t>(input_[2]) << 8;
    // Takes no more than is there, while the length told to the caller stays as claimed, up to
    // 65535. The client thus also meets lengths that its data does not bear out.
    const auto bytes = input_.subspan(3, std::min<size_t>(*length, input_.size() - 3));
    input_ = input_.subspan(3 + bytes.size());
    // The data is copied for error codes too, so a failed verb can still leave bytes in the reply.
    copyInto(bytes, replyCount, reply);
    if (code == 0) return 0;
    return code == kBadStationCode ? ERR_BAD_STATION_NUMBER : kFirstCodedError - code;
  }

 private:
  // Fills the pieces in order: six bytes into pieces of 4 and 10 go as 4 and 2. What finds no room
  // is dropped.
  static void copyInto(std::span<const uint8_t> bytes, uint32_t count, const NCFRAGMENT* pieces) {
    for (uint32_t i = 0; i < count && !bytes.empty(); ++i) {
      const size_t share = std::min<size_t>(pieces[i].length, bytes.size());
      if (share > 0) std::memcpy(pieces[i].data, bytes.data(), share);
      bytes = bytes.subspan(share);
    }
  }

  std::span<const uint8_t> input_;
  uint32_t verbs_ = 0;
};

// Global because agent is a plain function with no argument of its own to carry the object.
Replies replies;
// The strings of the current call.
std::list<std::string> texts;

int32_t agent(int32_t, int32_t, uint32_t, uint32_t verb, uint32_t requestCount,
              const NCFRAGMENT* request, uint32_t replyCount, const NCFRAGMENT* reply,
              uint32_t* replyLength) {
  for (uint32_t i = 0; i < requestCount; ++i) lookAt(request[i].data, request[i].length);
  return replies.answer(verb, replyCount, reply, replyLength);
}

// The started library, on loopback and off the host's files, for the life of the process.
class Library {
 public:
  // The order matters: the library must be running before it takes the shortcut, and the shortcut
  // must be set before newModel, whose ping is answered through it.
  Library() {
    if (DDSInit(module_) != 0) fail("the library does not start");
    DCSetLocalAgentShortcut(agent);
    for (const bool unicode : {false, true}) models_[unicode] = newModel(unicode);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  // Goes backwards through the constructor: the models are freed while the library still runs and
  // agent can still answer. The members, config_ among them, are destroyed only after this body.
  ~Library() {
    for (const ContextHandle model : models_) DDCFreeContext(model);
    DCSetLocalAgentShortcut(nullptr);
    DDSExit();
  }

  // A copy is cheaper than a new context, and knows the server already.
  ContextHandle newContext(bool unicode) const {
    // The caller owns the copy and must free it; the models themselves stay unchanged from one
    // input to the next.
    ContextHandle context = VTX_NO_HANDLE;
    if (DDCDuplicateContext(models_[unicode], &context) != 0) fail("no copy of a local context");
    return context;
  }

 private:
  // A local context that has asked its server for the tree name, which names in replies need.
  ContextHandle newModel(bool unicode) const {
    ContextHandle context = VTX_NO_HANDLE;
    if (DDCCreateContext(module_, &context) != 0 ||
        DDCSetContextFlags(context, unicode ? CTX_UNICODE : 0, unicode ? 0 : CTX_UNICODE) != 0 ||
        DCForceContextLocal(context, -1) != 0 || DDCSetContextEntryID(context, kEntryID) != 0)
      fail("no local context");
    constexpr uint32_t kFieldForm = 10;
    constexpr uint32_t kBuild = 1000;
    const test::Bytes ping = test::Bytes{}.u32(kFieldForm).u32(kBuild).align().string(u"FUZZ");
    // Wraps the ping in the form that Replies reads: code 0, the length, then the data. The bytes
    // must stay alive through the next call, as replies only views them.
    const test::Bytes input = test::Bytes{}.u8(0).u16(ping.size()).raw(ping);
    replies.reset(input);
    // Both results are left out, since the call is made for what the context learns from the ping.
    if (DDCGetContextCompatInfo(context, nullptr, nullptr) != 0) fail("no tree name");
    return context;
  }

  // Built before the constructor's body, so the loopback configuration and the module are in place
  // when DDSInit runs.
  test::LoopbackConfig config_;
  OVP_ModHandle_t* module_ = test::ownModule();
  std::array<ContextHandle, 2> models_{};
};

bool within(Area area, const void* start, size_t size) {
  // An empty area means that no bounds are known, and then every place is accepted.
  if (area.empty()) return true;
  const auto* bytes = static_cast<const uint8_t*>(start);
  return bytes >= area.data() && size <= static_cast<size_t>(area.data() + area.size() - bytes);
}

void lookAtRecord(Area area, const void* record, size_t size) {
  if (record == nullptr || !within(area, record, size)) fail("a record lies outside its buffer");
  lookAt(record, size);
}

template <class Record>
const Record& recordAt(Area area, const void* start) {
  // The whole fixed part is checked before a field of it is read. The reference points into the
  // buffer, so it is good only as long as the buffer is.
  lookAtRecord(area, start, sizeof(Record));
  return *static_cast<const Record*>(start);
}

void lookAtStrings(const Context& context, const DCStringList& list, Area area) {
  // Even a list of no strings needs a pointer, as lookAtRecord refuses null for zero bytes too.
  lookAtRecord(area, list.strings, sizeof(void*) * list.count);
  for (uint32_t i = 0; i < list.count; ++i) lookAtText(context, list.strings[i], area);
}

void lookAtOctets(const DCOctetList& list, Area area) {
  lookAtRecord(area, list.items, sizeof(DCOctets) * list.count);
  for (uint32_t i = 0; i < list.count; ++i) {
    // An empty item may have any pointer, even null.
    if (list.items[i].length > 0) lookAtRecord(area, list.items[i].data, list.items[i].length);
  }
}

void lookAtCompound(const Context& context, const DCVALUE& value, Area area) {
  const void* at = value.value;
  switch (value.syntax) {
    case SYNTAX_STRING_LIST_1:
    case SYNTAX_STRING_LIST_2:
      return lookAtStrings(context, recordAt<DCStringList>(area, at), area);
    case SYNTAX_OCTET_LIST: return lookAtOctets(recordAt<DCOctetList>(area, at), area);
    case SYNTAX_FAX_NUMBER: {
      const auto& fax = recordAt<DCFaxNumber>(area, at);
      lookAtText(context, fax.string, area);
      if (fax.length > 0) lookAtRecord(area, fax.data, fax.length);
      return;
    }
    case SYNTAX_NET_ADDRESS:
      // The fixed part is checked by recordAt before its length is read; the outer check then
      // covers that part and the address behind it together.
      return lookAtRecord(area, at, sizeof(DCNetAddress) + recordAt<DCNetAddress>(area, at).length);
    case SYNTAX_EMAIL: lookAtText(context, recordAt<DCEmail>(area, at).string, area); return;
    case SYNTAX_PATH: {
      const auto& path = recordAt<DCPath>(area, at);
      lookAtDN(context, path.dn, area);
      lookAtText(context, path.string, area);
      return;
    }
    case SYNTAX_REPLICA_POINTER: {
      const auto& replica = recordAt<DCReplicaPointer>(area, at);
      lookAtDN(context, replica.dn, area);
      if (replica.referral != nullptr)
        lookAtRecord(area, replica.referral, SizeOfReferral(replica.referral));
      return;
    }
    case SYNTAX_ACL: {
      const auto& acl = recordAt<DCACL>(area, at);
      lookAtText(context, acl.attribute, area);
      lookAtDN(context, acl.subject, area);
      return;
    }
    case SYNTAX_BACK_LINK_1:
    case SYNTAX_BACK_LINK_2: lookAtDN(context, recordAt<DCBackLink>(area, at).dn, area); return;
    case SYNTAX_TYPED_NAME: lookAtDN(context, recordAt<DCTypedName>(area, at).dn, area); return;
    // For any other syntax no pointers are followed; only the bytes that the value's length counts
    // are read.
    default: lookAtRecord(area, at, value.length);
  }
}

}  // namespace

const void* Context::text(std::u16string_view units) const {
  // A list never moves its elements as it grows, so the pointers handed out earlier stay good. In
  // a vector, short strings would move with their characters.
  std::string& bytes = texts.emplace_back();
  if (unicode_) {
    bytes.assign(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
    // A UTF-16 string needs two zero bytes at its end, and std::string adds only one by itself.
    // "CN" becomes six bytes here.
    bytes.append(sizeof(char16_t), '\0');
  } else {
    bytes = test::narrow(units);
  }
  return bytes.c_str();
}

int runVerbCall(std::span<const VerbCall> calls, const uint8_t* data, size_t size) {
  // Built on the first input, even an empty one, and kept for all later ones, so starting the
  // library is paid for once.
  static const Library library;
  if (size == 0 || calls.empty()) return 0;
  // Bit 0 chooses Unicode and the other seven bits the call, so at most 128 calls can be reached.
  // A first byte of 5 means the third call, in Unicode.
  const VerbCall& call = calls[(data[0] >> 1) % calls.size()];
  const Context context{library.newContext((data[0] & 1) != 0), (data[0] & 1) != 0};
  // Set only after the context is copied, so that the input's replies go to the call itself and to
  // what follows it.
  replies.reset({data + 1, size - 1});
  call.run(context);
  DDCFreeContext(context);
  // Last of all, because the call and its context may use these strings until then.
  texts.clear();
  return 0;
}

void fail(const char* what) {
  std::fprintf(stderr, "wrong result: %s\n", what);
  std::fflush(stderr);
  // Does not return, and callers rely on that: recordAt would otherwise go on to use the very
  // pointer that was refused.
  __builtin_trap();
}

void lookAt(const void* bytes, size_t size) {
  // Volatile makes the compiler keep every read, so memory that cannot be read shows up here. With
  // a size of zero nothing is touched and null is fine.
  static volatile uint8_t sum = 0;
  const auto* at = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) sum = sum ^ at[i];
}

Area areaOf(const void* buffer, size_t size) { return {static_cast<const uint8_t*>(buffer), size}; }

// Returns the bytes up to and including the ending zero: "Eve" gives 4, or 8 in Unicode, and null
// gives 0. Each unit is compared with the area before it is read.
size_t lookAtText(const Context& context, const void* text, Area area) {
  if (text == nullptr) return 0;
  const size_t unit = context.unicode() ? sizeof(char16_t) : 1;
  const auto* bytes = static_cast<const uint8_t*>(text);
  for (size_t size = unit;; size += unit) {
    if (!within(area, bytes, size)) fail("text runs past its buffer");
    // All bytes of a unit must be zero, so the zero half of a UTF-16 letter such as 41 00 does not
    // end the text.
    if (std::all_of(bytes + size - unit, bytes + size, [](uint8_t b) { return b == 0; }))
      return size;
  }
}

void lookAtDN(const Context& context, const void* dn, Area area) {
  const size_t size = lookAtText(context, dn, area);
  // The flags are asked for now and not remembered, as a call may have changed them. Null and
  // empty names are too short for the test below and pass.
  const bool tunedNames = (DDCContextFlags(context) & CTX_TUNED_NAMES) != 0;
  if (context.unicode() && !tunedNames && size > sizeof(char16_t) && IsTunedName(dn, nullptr) != 0)
    fail("a DN in text passes for a tuned name");
}

void lookAtValue(const Context& context, const DCVALUE& value, Area area) {
  lookAtRecord(area, &value, sizeof value);
  lookAtText(context, value.attribute, area);
  // A value may be missing, with only its attribute named; its length is then not looked at.
  if (value.value == nullptr) return;
  // The length counts all the bytes of the value, from its record on.
  lookAtRecord(area, value.value, value.length);
  switch (value.syntax) {
    case SYNTAX_DN: lookAtDN(context, value.value, area); return;
    case SYNTAX_STRING_1:
    case SYNTAX_STRING_2:
    case SYNTAX_STRING_3:
    case SYNTAX_STRING_4:
    case SYNTAX_STRING_5:
    case SYNTAX_CLASS_NAME: lookAtText(context, value.value, area); return;
    case SYNTAX_BOOLEAN:
    case SYNTAX_NUMBER_1:
    case SYNTAX_NUMBER_2:
    case SYNTAX_NUMBER_3:
    // A number must have its four bytes in the buffer whatever length the value claims.
    case SYNTAX_NUMBER_4: lookAtRecord(area, value.value, sizeof(uint32_t)); return;
    case SYNTAX_TIME_STAMP: lookAtRecord(area, value.value, sizeof(TIMESTAMP)); return;
    case SYNTAX_NO_DATA: return;
    default: lookAtCompound(context, value, area);
  }
}

// Walks the fields from the lowest bit up, as lookAtPing does, and returns the length of the fixed
// part with its padding. The names it points to are checked but not counted.
size_t lookAtEntry(const Context& context, const void* record, uint32_t mask, Area area) {
  constexpr uint32_t kNames = ENTRY_CLASS_1 | ENTRY_RDN | ENTRY_DN | ENTRY_OTHER_DN_1 |
                              ENTRY_OTHER_DN_2 | ENTRY_CLASS_2 | ENTRY_OPTIONAL_DN_1 |
                              ENTRY_OPTIONAL_DN_2;
  constexpr uint32_t kDNs =
      ENTRY_DN | ENTRY_OTHER_DN_1 | ENTRY_OTHER_DN_2 | ENTRY_OPTIONAL_DN_1 | ENTRY_OPTIONAL_DN_2;
  constexpr uint32_t kTimeStamps = ENTRY_TIME_STAMP_1 | ENTRY_TIME_STAMP_2;
  const auto* start = static_cast<const uint8_t*>(record);
  size_t offset = 0;
  // The test for zero ends the loop if the last field is the top bit: shifting 0x80000000 left
  // gives 0, which would pass the comparison forever.
  for (uint32_t field = 1; field != 0 && field <= ENTRY_OPTIONAL_NUMBER_6; field <<= 1) {
    if ((mask & field) == 0) continue;
    if ((field & kNames) != 0) {
      offset = (offset + alignof(void*) - 1) & ~(alignof(void*) - 1);
      const void* name = recordAt<const void*>(area, start + offset);
      if ((field & kDNs) != 0) {
        lookAtDN(context, name, area);
      } else {
        lookAtText(context, name, area);
      }
      offset += sizeof(void*);
    } else {
      const size_t size = (field & kTimeStamps) != 0 ? sizeof(TIMESTAMP) : sizeof(uint32_t);
      lookAtRecord(area, start + offset, size);
      offset += size;
    }
  }
  return offset;
}

}  // namespace vtx::fuzz
