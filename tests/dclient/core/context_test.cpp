#include <set>

#include <gmock/gmock.h>

#include "comm/identity/identity_table.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/host_agent.h"
#include "dclient/core/context/listing.h"
#include "dclient/core/context/pending.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/context/table.h"
#include "tests/support/library_fixtures.h"
#include "tests/support/trace_capture.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

OVP_ModHandle_t* otherModule() { return reinterpret_cast<OVP_ModHandle_t*>(77); }

std::string baseOf(ContextHandle context) {
  char name[VTX_LOCAL_DN_SIZE] = "";
  EXPECT_EQ(DDCGetContextBaseDN(context, name, nullptr), 0);
  return name;
}

using Contexts = LibraryTest;

TEST_F(Contexts, HandlesGoStaleWithTheLastContextOfTheirModule) {
  ContextHandle first = 0;
  ContextHandle second = 0;
  ASSERT_EQ(DDCCreateContext(otherModule(), &first), 0);
  ASSERT_EQ(DDCCreateContext(otherModule(), &second), 0);
  DDCFreeContext(first);
  EXPECT_EQ(DCValidateContext(first), ERR_INVALID_CONTEXT);
  EXPECT_EQ(DCValidateContext(second), 0);
  DDCFreeContext(second);

  ContextHandle later = 0;
  ASSERT_EQ(DDCCreateContext(otherModule(), &later), 0);
  EXPECT_EQ(slotOf(later), slotOf(second));
  for (const ContextHandle stale : {second, -1, 0, later | 0x7000}) {
    EXPECT_EQ(DDCSetContextTimeOut(stale, 1), ERR_INVALID_CONTEXT) << stale;
    DDCFreeContext(stale);
  }
  EXPECT_EQ(DCGetActiveContextCount(), 2U);
  DDCFreeContext(later);
}

TEST_F(Contexts, TheTableHolds32768) {
  std::set<ContextHandle> handles;
  ContextHandle handle = 0;
  while (DDCCreateContext(module(), &handle) == 0) ASSERT_TRUE(handles.insert(handle).second);
  EXPECT_EQ(DDCCreateContext(module(), &handle), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(handle, VTX_NO_HANDLE);
  EXPECT_EQ(handles.size() + 1, 32768U);
  for (const ContextHandle each : handles) DDCFreeContext(each);
}

TEST_F(Contexts, AreListedWithTheFreeSlotsUntilTheCallbackStops) {
  std::vector<bool> used;
  const auto note = [](OutboundContextInfo* info, void* user) {
    static_cast<std::vector<bool>*>(user)->push_back(info->module != nullptr);
    return info->slot == 6 ? 7 : 0;
  };
  EXPECT_EQ(DCContextTableToCB(-1, note, &used, 0), 7);
  EXPECT_THAT(used, ElementsAre(true, false, false, false, false, false, false));

  ASSERT_EQ(DCSetContextName(context, "mine", 1), 0);
  const TraceCapture trace;
  EXPECT_EQ(DCDisplayContextTable(0), 0);
  EXPECT_THAT(trace.text(), HasSubstr(" mine\n"));
  EXPECT_THAT(trace.text(), HasSubstr("Active contexts: 1 Unused contexts: 127"));
}

TEST_F(Contexts, GuardSomeFlagsAndMirrorOthersInTheDelimiters) {
  setFlags(CTX_LOCAL_SERVER | CTX_LOCAL_ONLY | CTX_STICKY_MARK);
  setFlags(0, CTX_STICKY_MARK | CTX_TYPED_NAMES);
  EXPECT_EQ(DDCContextFlags(context), CTX_STICKY_MARK | CTX_ESCAPE_UNMAPPABLE);
  DelimiterSet delimiters;
  ASSERT_EQ(DDCGetContextBaseDN(context, nullptr, delimiters), 0);
  EXPECT_EQ(std::u16string{delimiters}, TypelessSlashDelims);

  ASSERT_EQ(DDCSetContextBaseDN(context, nullptr, DotDelims), 0);
  EXPECT_TRUE(hasAny(DDCContextFlags(context), CTX_TYPED_NAMES));
  EXPECT_EQ(DDCSetContextFlagSet(context, 3, 1, 0), ERR_INVALID_PARAMETER);
}

TEST_F(Contexts, TellWhetherTheirServerIsInThisProcess) {
  int32_t number = 0;
  int32_t task = 0;
  uint32_t isLocal = 7;
  uint32_t status = 7;
  ASSERT_EQ(DDCGetContextConnInfo(context, &number, &task, &isLocal), 0);
  EXPECT_EQ(isLocal, 0U);
  EXPECT_EQ(number, -1);
  ASSERT_EQ(DDCGetContextStatusFlags(context, CTX_STATUS_LOCAL, &status), 0);
  EXPECT_EQ(status, 0U);

  ASSERT_EQ(DCForceContextLocal(context, 42), 0);
  ASSERT_EQ(DDCGetContextConnInfo(context, &number, &task, &isLocal), 0);
  EXPECT_EQ(isLocal, 1U);
  EXPECT_EQ(number, 42);
  ASSERT_EQ(DDCGetContextStatusFlags(context, CTX_STATUS_LOCAL, &status), 0);
  EXPECT_EQ(status, CTX_STATUS_LOCAL);
  ASSERT_EQ(DDCGetContextStatusFlags(context, 0, &status), 0);
  EXPECT_EQ(status, 0U);

  isLocal = 7;
  EXPECT_EQ(DDCGetContextConnInfo(VTX_NO_HANDLE, &number, &task, &isLocal), ERR_INVALID_CONTEXT);
  EXPECT_EQ(isLocal, 7U);
}

TEST_F(Contexts, ReadANewBaseRelativeToTheOldInTheNewDelimiters) {
  EXPECT_EQ(baseOf(context), "\\");
  ASSERT_EQ(DDCSetContextBaseDN(context, "T\\O=Sales", nullptr), 0);
  ASSERT_EQ(DDCSetContextBaseDN(context, "OU=East", DotDelims), 0);
  EXPECT_EQ(baseOf(context), ".OU=East.O=Sales.T.");

  EXPECT_EQ(DDCSetContextBaseDN(context, "A", u"11..+=**"), ERR_INVALID_DELIMITERS);
  EXPECT_EQ(DDCSetContextBaseDN(context, "A'x", SlashDelims), ERR_ILLEGAL_DS_NAME);
  {
    const ScopedBaseDN root{context, nullptr, TypelessDotDelims};
    EXPECT_EQ(baseOf(context), ".+.");
    EXPECT_FALSE(hasAny(DDCContextFlags(context), CTX_TYPED_NAMES));
  }
  EXPECT_EQ(baseOf(context), ".OU=East.O=Sales.T.");
  EXPECT_TRUE(hasAny(DDCContextFlags(context), CTX_TYPED_NAMES));
}

TEST_F(Contexts, StartFromTheDefaultsOfTheirTime) {
  ASSERT_EQ(DDCSetDefaultBaseDN(context, ".Sales.T.", TypelessDotDelims), 0);
  ASSERT_EQ(DDCSetDefaultLocale(0, 0, "??", u'#'), 0);
  EXPECT_EQ(DDCSetDefaultLocale(0, 0, "???", 0), ERR_INVALID_PARAMETER);
  const ContextHandle later = newContext();
  EXPECT_EQ(baseOf(later), ".Sales.T.");
  EXPECT_EQ(baseOf(context), "\\");

  uint32_t codePage = 0;
  char noMap[3];
  ASSERT_EQ(DDCGetContextLocale(later, &codePage, nullptr, noMap, nullptr), 0);
  EXPECT_EQ(codePage, 437U);
  EXPECT_STREQ(noMap, "??");

  EXPECT_EQ(DDCSetDefaultBaseDN(context, nullptr, SlashDelims), 0);
  EXPECT_EQ(DDCSetDefaultLocale(0, 0, "~", u'\uFFFD'), 0);
}

TEST_F(Contexts, KeepSecurityInformationWhileTheyWantTls) {
  const auto names =
      std::make_unique<ConnSecurityInfo>(ConnSecurityInfo{u"web", u"\\T\\CN=S", u"T", ""});
  ASSERT_EQ(DDCSetSecurityInfo(context, SECURITY_INFO_NAMES, names.get()), 0);
  EXPECT_EQ(DDCSetSecurityInfo(context, 3, "x"), ERR_UNKNOWN_REQUEST);
  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_SECURITY, CTXS_TLS, 0), 0);
  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_EXTENDED, 0, CTXE_BACKUP_OPTION), 0);

  uint32_t kind = 0;
  Owned<void> kept;
  ASSERT_EQ(DDCGetSecurityInfo(context, &kind, OutPointer{kept}), 0);
  ASSERT_EQ(kind, SECURITY_INFO_NAMES);
  EXPECT_EQ(narrow(static_cast<ConnSecurityInfo*>(kept.get())->serverDN), ".S.T.");

  ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_SECURITY, 0, CTXS_TLS), 0);
  ASSERT_EQ(DDCGetSecurityInfo(context, &kind, nullptr), 0);
  EXPECT_EQ(kind, SECURITY_INFO_NONE);
}

TEST_F(Contexts, WaitForTheHostToSayWhetherItsModulesAreLoaded) {
  std::jthread waiter{[] { EXPECT_EQ(DCEnsureOXKLoaded(), ERR_FATAL); }};
  DCSetOxkUnloaded();
  waiter.join();
  DCSetOxkLoaded();
  EXPECT_EQ(DCEnsureOXKLoaded(), 0);
}

class ConnectedContexts : public ConnectedTest {
 protected:
  static uint32_t connectionUses(IdentityHandle identity) {
    uint32_t uses = 0;
    uint32_t unused = 0;
    Owned<OVP_ModHandle_t*[]> modules;
    Owned<uint32_t[]> counts;
    EXPECT_EQ(NCGetIdentityTaskList(identity, &unused, &unused, &uses, &unused, OutPointer{modules},
                                    OutPointer{counts}),
              0);
    return uses;
  }

  int32_t connectTo(const WrqServer& target, uint32_t flags) const {
    const Bytes address = target.address();
    return DDCConnectToAddress(context, flags, TRANSPORT_TCP, size32(address), address.data());
  }

  void leaveWorkPending() const {
    ASSERT_EQ(DDCSetContextIterationInfo(context, number(Verb::List), 5, DMAlloc(8)), 0);
    ASSERT_EQ(DCSetContextStreamHandle(context, 6, STREAM_KIND_VERB), 0);
  }
};

TEST_F(ConnectedContexts, CloseTheirIterationAndStreamWhenFreedButACopyDoesNot) {
  leaveWorkPending();
  ASSERT_EQ(DCSetContextName(context, "mine", 1), 0);
  OwnedContext copy;
  ASSERT_EQ(DDCDuplicateContext(context, copy.out()), 0);
  EXPECT_EQ(DDCContextEntryID(copy), kEntryID);
  EXPECT_STREQ(DCGetContextName(copy), "mine");
  EXPECT_EQ(DDCGetContextStreamSize(copy, nullptr), VTX_NO_OPEN_STREAM);
  copy.reset();
  EXPECT_THAT(server.verbs(), IsEmpty());

  const auto free = [&] { return DDCFreeContext(context), 0; };
  EXPECT_EQ(run(free, {{Verb::CloseIteration, Bytes{}.words({0, 5, 5}), 0},
                       {Verb::CloseStream, Bytes{}.words({0, 0, 6}), 78}}),
            0);
}

TEST_F(ConnectedContexts, HandAnIterationBackOnlyToItsOwnVerb) {
  leaveWorkPending();
  uint32_t iteration = 0;
  void* state = nullptr;
  ASSERT_EQ(DDCGetContextIterationInfo(context, number(Verb::List), &iteration, &state), 0);
  EXPECT_EQ(iteration, 5U);
  ASSERT_EQ(DDCSetContextIterationInfo(context, number(Verb::List), 9, state), 0);

  const auto askAsRead = [&] {
    return DDCGetContextIterationInfo(context, number(Verb::Read), &iteration, &state);
  };
  EXPECT_EQ(run(askAsRead, {{Verb::CloseIteration, Bytes{}.words({0, 9, 5}), 0}}), 0);
  EXPECT_EQ(iteration, VTX_NO_ITERATION);
  EXPECT_EQ(state, nullptr);
}

TEST_F(ConnectedContexts, ACopyOfAPrivateConnectionOpensItsOwn) {
  setFlags(CTX_PRIVATE_CONNECTION);
  ASSERT_EQ(connectTo(server, 0), 0);
  OwnedContext copy;
  ASSERT_EQ(DDCDuplicateContext(context, copy.out()), 0);
  EXPECT_EQ(server.totalConnections(), 2U);
  EXPECT_EQ(DDCContextEntryID(copy), kEntryID);

  server.stop();
  OwnedContext unconnected;
  EXPECT_NE(DDCDuplicateContext(context, unconnected.out()), 0);
  EXPECT_EQ(DCGetActiveContextCount(), 2U);
  EXPECT_EQ(DDCDuplicateContextEx(DUPLICATE_EVEN_UNCONNECTED, context, unconnected.out()), 0);
}

TEST_F(ConnectedContexts, ACopyCanReplaceAnotherModulesContext) {
  ContextHandle target = 0;
  ASSERT_EQ(DDCCreateContext(otherModule(), &target), 0);
  const ContextHandle old = target;
  EXPECT_EQ(DDCDuplicateContextEx(DUPLICATE_INTO, context, nullptr), ERR_INVALID_PARAMETER);
  EXPECT_EQ(DDCDuplicateContextEx(DUPLICATE_INTO, context, &context), ERR_INVALID_PARAMETER);
  ASSERT_EQ(DDCDuplicateContextEx(DUPLICATE_INTO, context, &target), 0);

  OVP_ModHandle_t* owner = nullptr;
  EXPECT_EQ(DCGetContextInfo(target, &owner, nullptr), 0);
  EXPECT_EQ(owner, otherModule());
  EXPECT_EQ(DCValidateContext(old), ERR_INVALID_CONTEXT);
  DDCFreeContext(target);
}

TEST_F(ConnectedContexts, CountTheirConnectionAgainstTheRightIdentity) {
  IdentityHandle identities[2];
  for (IdentityHandle& identity : identities)
    ASSERT_EQ(NCAddIdentity(module(), 0, nullptr, &identity), 0);
  ASSERT_EQ(DDCSetContextIdentity(context, identities[1]), 0);
  ASSERT_EQ(connectTo(server, CTX_CONNECT_FOR_IDENTITY), 0);
  {
    OwnedContext copy;
    ASSERT_EQ(DDCDuplicateContext(context, copy.out()), 0);
  }
  EXPECT_EQ(connectionUses(identities[1]), 1U);
  DDCFreeContext(context);
  EXPECT_EQ(connectionUses(identities[1]), 0U);
  EXPECT_EQ(connectionUses(identities[0]), 0U);
}

TEST_F(ConnectedContexts, ForgetTheirEntryOnlyWhenTheyChangeConnection) {
  ASSERT_EQ(connectTo(server, 0), 0);
  EXPECT_EQ(DDCContextEntryID(context), kEntryID);
  EXPECT_EQ(server.totalConnections(), 1U);

  leaveWorkPending();
  ASSERT_EQ(connectTo(server, CTX_CONNECT_FRESH), 0);
  EXPECT_EQ(DDCContextEntryID(context), VTX_NO_ID);
  EXPECT_EQ(DDCGetContextStreamSize(context, nullptr), VTX_NO_OPEN_STREAM);
  EXPECT_THAT(server.verbNumbers(), ElementsAre(Verb::CloseIteration));
  EXPECT_EQ(server.totalConnections(), 2U);

  setFlags(CTX_HOST_DISCONNECTS);
  EXPECT_EQ(connectTo(server, 0), ERR_CANNOT_GO_REMOTE);
  EXPECT_EQ(DDCCheckConnSecurity(context), 0);
}

TEST_F(Contexts, ConnectToTheFirstAddressOfAReferralThatAnswersWithTcpFirst) {
  config.set("v2k.base.dclient.use-udp", "1");
  restart();
  WrqServer down;
  const Bytes nowhere = down.address();
  down.stop();
  const WrqServer up;
  const auto connectTo = [&](const Bytes& referral) {
    return DDCConnectToReferral(context, 0, reinterpret_cast<const Referral*>(referral.data()));
  };
  const Bytes dead = Bytes{}.u32(TRANSPORT_TCP).counted(nowhere).align();
  EXPECT_EQ(connectTo(Bytes{}.u32(0)), ERR_INVALID_TRANSPORT);
  EXPECT_EQ(connectTo(Bytes{}.u32(1).raw(dead)), ERR_REMOTE_FAILURE);
  EXPECT_EQ(connectTo(Bytes{}.u32(2).raw(dead).raw(dead)), ERR_ALL_REFERRALS_FAILED);

  ASSERT_EQ(connectTo(Bytes{}
                          .words({3, TRANSPORT_UDP})
                          .counted(up.address(TRANSPORT_UDP))
                          .align()
                          .raw(dead)
                          .u32(TRANSPORT_TCP)
                          .counted(up.address())),
            0);
  PeerAddress peer;
  ASSERT_EQ(peer.readFrom(findContext(context)->connection), 0);
  EXPECT_EQ(peer.view().type, TRANSPORT_TCP);
}

// Each of the calls that open connections, at a server whose port has just closed.
TEST_F(Contexts, TellOfARefusedConnectionByADirectoryError) {
  WrqServer server;
  const Bytes address = server.address();
  const Bytes referral = Bytes{}.words({1, TRANSPORT_TCP}).counted(address).align();
  const ContextHandle sharer = newContext();
  ASSERT_EQ(DDCLoginAsPublic(context), 0);

  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
  };
  // The login wants a connection that no other context shares, the authentication one that is
  // the identity's: both have to connect anew.
  const Case cases[] = {
      {"to an address",
       [&] {
         return DDCConnectToAddress(context, CTX_CONNECT_FRESH, TRANSPORT_TCP, address.size(),
                                    address.data());
       },
       ERR_REMOTE_FAILURE},
      {"to a referral",
       [&] {
         return DDCConnectToReferral(context, CTX_CONNECT_FRESH,
                                     reinterpret_cast<const Referral*>(referral.data()));
       },
       ERR_REMOTE_FAILURE},
      {"login", [&] { return DDCLogin(context, "secret"); }, ERR_REMOTE_FAILURE},
      {"authentication", [&] { return DDCAuthenticateConnection(context); }, ERR_REMOTE_FAILURE},
      {"resolve", [&] { return DDCResolveName(context, 0, "CN=Admin.O=Tree"); },
       ERR_ALL_REFERRALS_FAILED},
      {"to a server by name", [&] { return DDCConnectToServerByName(context, "CN=DS.O=Tree"); },
       ERR_ALL_REFERRALS_FAILED},
  };
  for (const Case& each : cases) {
    server.start();
    ASSERT_EQ(connect(context, server), 0);
    ASSERT_EQ(connect(sharer, server), 0);
    server.stop();
    EXPECT_EQ(each.call(), each.result) << each.name;
  }
}

}  // namespace
}  // namespace vtx::test
