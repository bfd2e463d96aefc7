/*
 * Exercises TLS on client connections from end to end: each test talks to a server in the same
 * process and compares the client's result codes with the packets that server recorded. Setting
 * the wanted flag or a verification merely notes a wish; the next request starts the session,
 * judges the peer and then travels inside it. The fixture's helpers bring a connection to that
 * point, or prove that a refused one sends nothing more. Its packet counts run on through a whole
 * test, so later sums include what earlier steps sent.
 */
#include <sys/wait.h>

#include <future>

#include <openssl/ssl.h>

#include "comm/connection/checker.h"
#include "comm/connection/secure_io.h"
#include "comm/ncbsock/socket_io.h"
#include "tests/comm/connection/connection_fixture.h"
#include "tests/support/certificates.h"

namespace vtx::test {
namespace {

class TlsConnection : public ConnectionTest {
 protected:
  // The base's teardown runs first, so a violation the server notes during it is still caught.
  void TearDown() override {
    ConnectionTest::TearDown();
    EXPECT_EQ(server.violations(), std::vector<std::string>{});
  }

  // A handshake that is bound to fail does not show here but in the result of the next request.
  // This leaves room to set a verification in between.
  static ConnHandle wantingTls(const WrqServer& peer, TransportType transport = TRANSPORT_TCP) {
    const ConnHandle handle = connect(peer, {transport, CONNECT_NEVER_REUSE});
    EXPECT_EQ(NCSetConnectionFlags(handle, CONN_TLS_WANTED, 0), 0);
    return handle;
  }

  // A connection whose session is up and unverified.
  ConnHandle inSession() {
    // The echo is what brings the session up, as the flag alone leaves that to the next request.
    const ConnHandle handle = wantingTls(server);
    EXPECT_TRUE(echoes(handle));
    return handle;
  }

  // Zero means that the path was taken, not that the file can be read: a missing one is found out
  // at the handshake.
  static int32_t trust(ConnHandle handle, const std::string& path) {
    return NCSetSecurityInfo(handle, SECURITY_INFO_CA_FILE, path.c_str());
  }

  // The next request fails, and is the end of the connection: not even a destroy packet follows.
  void expectRefusal(ConnHandle handle) {
    EXPECT_EQ(ask(handle).result, ERR_TLS_FAILURE);
    EXPECT_TRUE(broken(handle));
    // Counted after the refusal, so that the packet asking for TLS does not enter the comparison.
    const size_t packets = server.packetCount();
    // With the wish for TLS withdrawn, the request must still not go out in the clear on this
    // connection, hence a transport failure and no answer.
    NCSetConnectionFlags(handle, 0, CONN_TLS_WANTED);
    EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
    release(handle);
    // The server has to see the close before the counts are compared, or a late packet would be
    // missed.
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(server.packetCount(), packets);
  }

  // Leaves out requests for other functions, such as the checker's, and sees just those that
  // reached the fixture's own server.
  size_t payloadsSeen() const {
    return std::ranges::count(server.requests(WrqType::Request), kFunction, &WrqRequest::function);
  }

  // Members are built in this order: the files need the folder and the authority, and the server
  // needs the authority.
  const TempDir folder;
  const Certificate ca = Certificate::root("CA");
  const std::string caFile = folder.write("ca.pem", ca.pem());
  // Bears the same name as the right authority but has another key, so a check that went by the
  // name would accept it.
  const std::string otherCaFile = folder.write("other.pem", Certificate::root("CA").pem());
  WrqServer server{{.negotiationFlags = kWrqSigning, .tls = ca.issueServer("s").serverContext()}};
};

TEST_F(TlsConnection, SwitchesInAndOutBetweenRequests) {
  const WrqServer older{{.tls = ca.issueServer("s").serverContext(TLS1_2_VERSION)}};
  const std::pair<const WrqServer&, TransportType> peers[] = {{server, TRANSPORT_TCP},
                                                              {older, TRANSPORT_TCP6}};
  for (const auto& [peer, transport] : peers) {
    const ConnHandle handle = connect(peer, {transport});
    const size_t setUp = peer.packetCount();
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(trust(handle, caFile), 0);
      ASSERT_EQ(NCSetConnectionFlags(handle, CONN_TLS_WANTED, 0), 0);
      // 60,000 bytes exceed the 16,384 that one record can hold, so request and reply each span
      // several.
      EXPECT_EQ(ask(handle, pattern(60'000), 60'000), (Answer{0, pattern(60'000)}));
      EXPECT_TRUE(echoes(handle));
      ASSERT_EQ(NCSetConnectionFlags(handle, 0, CONN_TLS_WANTED), 0);
      EXPECT_TRUE(echoes(handle));
    }

    // One round as the server sees it, with whether each packet came through TLS. The packet that
    // starts the session travels in the clear, the one that leaves it still inside. Two rounds
    // make ten packets after the set-up; packet setUp + 7 is held against entry 7 % 5 = 2, the
    // echo within the session.
    const std::pair<WrqType, bool> round[] = {{WrqType::StartTls, false},
                                              {WrqType::Request, true},
                                              {WrqType::Request, true},
                                              {WrqType::LeaveTls, true},
                                              {WrqType::Request, false}};
    const std::vector<WrqRequest> seen = peer.requests();
    ASSERT_EQ(seen.size(), setUp + 2 * std::size(round));
    for (size_t i = setUp; i < seen.size(); ++i)
      EXPECT_EQ(std::pair(seen[i].type, seen[i].tls), round[(i - setUp) % std::size(round)]) << i;
  }
}

TEST_F(TlsConnection, SignsInsideTheSessionAndSaysGoodbyeThroughIt) {
  const Bytes key = pattern(8);
  const Identity identity = addIdentity();
  const ConnHandle handle = connect(server, {.identity = identity.index});
  server.onEachConnection([&](WrqConnection& connection) { connection.setSessionKey(key); });
  ASSERT_EQ(NCSetSessionKey(handle, key.data()), 0);
  ASSERT_EQ(NCSetConnectionAuthentic(handle), 0);
  ASSERT_EQ(NCSetConnectionFlags(handle, CONN_TLS_WANTED, 0), 0);
  EXPECT_TRUE(echoes(handle));

  // The destroy packet has to go out before the session is taken down, or it would arrive in the
  // clear.
  NCDisconnect(handle, identity.index, true);
  const WrqRequest last = server.lastRequest();
  EXPECT_TRUE(last.type == WrqType::Destroy && last.tls && last.isSigned);
}

TEST_F(TlsConnection, FindsItsReplyWhereverTheRecordsEnd) {
  const ConnHandle handle = inSession();
  server.faultNext(faults::split(5));
  EXPECT_TRUE(echoes(handle));

  // After the first frame the rest waits in the session, and the socket shows nothing.
  hurry(handle, 5000);
  // A client that waited on the socket after reading the acknowledgement would run into its
  // timeout.
  server.faultNext([](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    connection.send(connection.packet(WrqType::Acknowledgement).raw(reply));
  });
  EXPECT_TRUE(echoes(handle));

  // The echo of 20,000 bytes finds room for ten. The rest must be read and dropped, or the next
  // reply would be looked for in the middle of it.
  EXPECT_EQ(ask(handle, pattern(20'000), 10), (Answer{0, pattern(10)}));
  EXPECT_TRUE(echoes(handle));
}

TEST_F(TlsConnection, ASilentOrVanishingServerIsATransportFailure) {
  // Once the session is up, losing the server is no longer a TLS failure, whether the reply stays
  // out or the connection is cut before or within it.
  for (const WrqFault& fault : {faults::drop(), faults::cut(), faults::cutAfter(12)}) {
    // Keeps the failure of one round from bearing on the next connection to the same address.
    NCResetBAC();
    const ConnHandle handle = inSession();
    server.faultNext(fault);
    hurry(handle);
    EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
    EXPECT_TRUE(broken(handle));
    // Put back before the next round, whose handshake needs its normal time.
    forcedTimeoutMs = kDefaultForcedTimeoutMs;
  }
}

TEST_F(TlsConnection, AFailedSetUpOrHandshakeEndsTheConnectionUnheard) {
  for (const std::string& path : {otherCaFile, folder / "missing"}) {
    const ConnHandle handle = wantingTls(server);
    ASSERT_EQ(trust(handle, path), 0);
    expectRefusal(handle);
  }

  const ConnHandle stalled = wantingTls(server);
  std::promise<void> givenUp;
  // The server agrees to TLS and then stays silent, holding this handler until the client has
  // given up. If it cut the connection sooner, the closed socket would end the handshake and the
  // timeout would go untested.
  server.faultNext([&](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    connection.send(reply);
    givenUp.get_future().wait();
    connection.cut();
  });
  hurry(stalled);
  record(stalled).parameters[PARM_TIMEOUT_CEILING] = 30;
  record(stalled).parameters[PARM_RETRIES] = 1000;
  EXPECT_EQ(ask(stalled).result, ERR_TLS_FAILURE);
  EXPECT_TRUE(broken(stalled));
  givenUp.set_value();
  EXPECT_TRUE(eventually([&] { return server.openConnections() == 0; }));
  // Covers all three connections, including the requests that expectRefusal repeats without
  // wanting TLS.
  EXPECT_EQ(payloadsSeen(), 0U);
}

TEST_F(TlsConnection, NothingGoesInTheClearWhereTlsCannotBeHad) {
  // A datagram transport cannot carry the session, so the failure comes before TLS is even asked
  // for.
  EXPECT_EQ(ask(wantingTls(server, TRANSPORT_UDP)).result, ERR_TLS_FAILURE);
  EXPECT_EQ(payloadsSeen(), 0U);
  EXPECT_TRUE(server.requests(WrqType::StartTls).empty());

  const WrqServer withoutTls;
  const ConnHandle handle = wantingTls(withoutTls);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The server's refusal is passed on as a remote error and leaves the connection usable, so the
    // second attempt asks again. As the last packet seen is StartTls, the payload was held back.
    EXPECT_EQ(ask(handle).result, NCMakeRemoteError(kWrqUnsupported));
    EXPECT_EQ(withoutTls.lastRequest().type, WrqType::StartTls);
  }
}

TEST_F(TlsConnection, NobodyRidesOnASessionThatFailsTheirVerification) {
  const ConnHandle handle = inSession();
  ConnSecurityInfo names{u"cert", u"s.acme", u"TREE"};
  // The cache line runs from tree to certificate, the reverse of the structure's order. The copy
  // adds no terminator; the zeros that initialization left behind the path serve as one.
  folder.write("cache", "TREE\ts.acme\tcert\n" + ca.pem()).copy(names.cacheFile, 1025);
  for (int request = 0; request < 2; ++request) {
    // Set anew each time, because a request uses up the verification it was made with.
    ASSERT_EQ(NCSetSecurityInfo(handle, SECURITY_INFO_NAMES, &names), 0);
    EXPECT_TRUE(echoes(handle));
  }
  EXPECT_EQ(server.requests(WrqType::StartTls).size(), 1U);

  ASSERT_EQ(trust(handle, otherCaFile), 0);
  expectRefusal(handle);
  // One echo from inSession and two from the loop; the refused request never became a fourth.
  EXPECT_EQ(payloadsSeen(), 3U);
}

TEST_F(TlsConnection, AThreadReplacesItsOwnVerificationButNotAnothers) {
  ConnHandle handle = wantingTls(server);
  const ConnSecurityInfo names{};
  ASSERT_EQ(NCSetSecurityInfo(handle, SECURITY_INFO_NAMES, &names), 0);
  // Names cannot follow names while no request has used the first ones, but a CA file may take
  // their place.
  EXPECT_EQ(NCSetSecurityInfo(handle, SECURITY_INFO_NAMES, &names), ERR_INVALID_REQUEST);
  EXPECT_EQ(NCSetSecurityInfo(handle, 3, &names), ERR_INVALID_REQUEST);
  ASSERT_EQ(trust(handle, caFile), 0);
  EXPECT_EQ(NCSetSecurityInfo(handle, SECURITY_INFO_NONE, nullptr), 0);
  EXPECT_TRUE(echoes(handle));
  NCDisconnect(handle, kNoIdentity, true);

  for (const bool sessionUp : {false, true}) {
    handle = sessionUp ? inSession() : wantingTls(server);
    ASSERT_EQ(trust(handle, otherCaFile), 0);
    // Runs on a thread of its own and is waited for, so both choices are in force at the request.
    // Had this one replaced the first, the right CA would have let the request through.
    ASSERT_EQ(std::async(std::launch::async, trust, handle, caFile).get(), 0);
    expectRefusal(handle);
  }
}

TEST_F(TlsConnection, TheCheckerReadsAndAnswersThroughTheSession) {
  const ConnHandle handle = inSession();
  Bytes expected;
  server.onEachConnection([&](WrqConnection& connection) {
    expected = connection.packet(WrqType::Watchdog, {Bytes{0, 'Y'}});
    // One record, so that the notice is only to be found in the session.
    connection.send(connection.packet(WrqType::Watchdog, {Bytes{0, '?'}})
                        .raw(connection.packet(WrqType::BroadcastWaiting, {Bytes(6)})));
  });
  // Repeated because the record may still be on its way. The request for the message proves that
  // the second frame was found behind the watchdog's.
  ASSERT_TRUE(eventually([&] {
    checkConnections();
    return server.lastRequest().function == number(WRQFunction::MessageServices);
  }));
  EXPECT_TRUE(server.lastRequest().tls);
  EXPECT_EQ(server.watchdogAnswers(), std::vector<Bytes>{expected});
  EXPECT_TRUE(echoes(handle));

  server.stop();
  EXPECT_TRUE(eventually([&] {
    checkConnections();
    return broken(handle);
  }));
}

TEST_F(TlsConnection, AForkedChildStopsWithoutDisturbingTheSession) {
  const ConnHandle handle = inSession();
  const pid_t child = fork();
  if (child == 0) {
    // Ends a child that hangs in NCExit, so that waitpid returns and the status shows it.
    alarm(30);
    NCExit();
    // Skips the exit handlers and static destructors that the child inherited from the test
    // program.
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  // Parent and child share the socket but have separate copies of the session's state. Anything
  // the child had sent through it would put the parent's record count out of step with the
  // server's.
  EXPECT_TRUE(echoes(handle));
}

TEST_F(TlsConnection, ThreadsShareOneSessionWithTheChecker) {
  // The session is not up yet, so the threads also compete to start it.
  const ConnHandle handle = wantingTls(server);
  std::vector<std::future<void>> threads;
  for (size_t size = 1; size <= 6; ++size) {
    threads.push_back(std::async(std::launch::async, [&, size] {
      for (int request = 0; request < 20; ++request) {
        EXPECT_EQ(trust(handle, caFile), 0);
        // Each thread uses its own size, from one to six bytes, so a reply given to the wrong
        // thread would not match.
        EXPECT_TRUE(echoes(handle, pattern(size)));
        checkConnections();
      }
    }));
  }
  // Destroying these futures waits for their threads; all 120 requests are done before the count.
  threads.clear();
  EXPECT_EQ(server.requests(WrqType::StartTls).size(), 1U);
}

TEST_F(TlsConnection, TheSecureCallsUseTheSessionOrNothing) {
  const ConnHandle handle = wantingTls(server);
  CONNECTION& connection = record(handle);
  const int socket = connection.socket.get();
  // Ten bytes in all, which is also the length it states: four characters, four of length and two
  // of content.
  const Bytes frame = Bytes{}.chars("tWrQ").be32(10).u16(0xCAFE);
  Bytes room(20);
  const iovec out = piece(frame);
  const iovec in = piece(room);
  uint32_t count = 0;
  // Without a session the call fails and does not fall back on the bare socket.
  EXPECT_EQ(ConnSecureSend(socket, &out, 1, &count, &connection), -1);
  EXPECT_EQ(errno, ENOTCONN);

  ASSERT_TRUE(echoes(handle));
  EXPECT_EQ(ConnSecureSend(socket, &out, 1, &count, &connection), 0);
  EXPECT_TRUE(eventually([&] { return server.watchdogAnswers() == std::vector<Bytes>{frame}; }));

  server.onEachConnection([&](WrqConnection& peer) { peer.send(frame); });
  // A size of 4 takes that much and leaves six bytes in the session; -1 then takes what there is.
  EXPECT_EQ(ConnSecureRecv(socket, &in, 1, &count, 30'000, &connection, 4), 0);
  EXPECT_EQ(room.slice(0, count), frame.slice(0, 4));
  EXPECT_EQ(ConnSecureRecv(socket, &in, 1, &count, 30'000, &connection, -1), 0);
  EXPECT_EQ(room.slice(0, count), frame.slice(4));
  EXPECT_EQ(ConnSecureRecv(socket, &in, 1, &count, 20, &connection, -1), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(TlsConnection, TheReleaseFileTurnsItOff) {
  VTX_REQUIRE_NAMESPACE();
  folder.write("zelvor-release", "Disable Dclient RUTEL\n");
  ASSERT_TRUE(mountOver("/etc", folder.path()));
  // The file is read at this start, so it must be mounted by now and can be unmounted right after.
  restart();
  umount("/etc");

  const ConnHandle handle = wantingTls(server);
  // With TLS turned off a verification is refused, while the wanted flag is accepted without
  // effect and the request goes in the clear.
  EXPECT_EQ(trust(handle, caFile), ERR_INVALID_REQUEST);
  EXPECT_TRUE(echoes(handle));
  EXPECT_FALSE(server.lastRequest().tls);
}

}  // namespace
}  // namespace vtx::test
