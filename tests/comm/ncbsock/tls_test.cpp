/*
 * Tests the TLS layer beneath the connections over a local socket pair, with OpenSSL playing the
 * server. A peer's handshake runs on a second thread while the client side connects through a
 * session object or the CTLS calls; afterwards the test reads and writes records at the peer and
 * checks what the client makes of them. The fixture starts the libraries before each test and,
 * after stopping them, checks that as many blocks are live as before. Deadlines of zero or 30 ms
 * turn a wait that should not happen into a visible timeout.
 */
#include "comm/ncbsock/tls.h"

#include <csignal>
#include <filesystem>
#include <future>

#include <gmock/gmock.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "comm/ncbsock/channel.h"
#include "dsutil/sync/critical_section.h"
#include "tests/comm/ncbsock/socket_pair.h"
#include "tests/support/allocations.h"
#include "tests/support/certificates.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

// The server's end of a session.
class TlsPeer : public SocketPair {
 public:
  // The context may be a temporary, since SSL_new takes its own reference. SSL_set_fd leaves the
  // descriptor with the pair, which closes it.
  explicit TlsPeer(const Certificate& certificate, int newestVersion = 0)
      : session_(SSL_new(certificate.serverContext(newestVersion).get())) {
    SSL_set_fd(session(), server.get());
  }

  SSL* session() const { return session_.get(); }

  // Runs a handshake against the client's side of it, and returns what that returns.
  template <class Connect>
  int32_t meet(Connect connect) {
    // The signals are blocked on this thread because a client that refuses may be gone while
    // SSL_accept still writes, and SIGPIPE would end the whole test program.
    auto accepted = std::async(std::launch::async, [this] {
      sigset_t signals;
      sigfillset(&signals);
      pthread_sigmask(SIG_BLOCK, &signals, nullptr);
      SSL_accept(session());
    });
    const int32_t result = connect(client.get());
    // The accepting thread reads from a blocking socket and would wait for ever on a client that
    // gave up. Shutting the socket down wakes it, which matters because the future's destructor
    // waits for the thread on return. For the same reason a successful meet leaves the server's
    // handshake finished and its tickets sent.
    if (result != 0) shutdown(client.get(), SHUT_RDWR);
    return result;
  }

  int32_t meet(TlsSession& other, Verification verification = {}) {
    return meet(
        [&](int socket) { return other.start(socket, std::move(verification), patiently()); });
  }

  void writeRecord(const Bytes& bytes) const { SSL_write(session(), bytes.data(), bytes.size()); }

  // One SSL_read returns data from a single record, so the size of the result shows where the
  // record ended. Failure gives empty bytes.
  Bytes readRecord() const {
    Bytes bytes(SSL3_RT_MAX_PLAIN_LENGTH);
    bytes.resize(std::max(SSL_read(session(), bytes.data(), bytes.size()), 0));
    return bytes;
  }

 private:
  TlsOwned<SSL> session_;
};

class Tls : public testing::Test {
 protected:
  Tls() {
    EXPECT_EQ(SYInit(nullptr), 0);
    EXPECT_EQ(CTLSInitialize(), 0);
  }
  // The session is shut down while the library still runs, and the blocks are compared after
  // everything has stopped. Members are destroyed later than this, so blocks they held would count
  // as lost.
  ~Tls() override {
    session.shutdown(patiently());
    CTLSFinalize();
    SYExit();
    EXPECT_EQ(liveBlocks(), blocksBefore);
  }

  // Succeeds for a file that does not exist as well, since the file is not needed until a
  // certificate is judged.
  static Verification trusting(uint32_t kind, const void* data) {
    Verification verification;
    EXPECT_EQ(verification.assign(kind, data), 0);
    return verification;
  }
  static Verification trusting(const std::string& caFile) {
    return trusting(SECURITY_INFO_CA_FILE, caFile.c_str());
  }
  static Verification trusting(const ConnSecurityInfo& names) {
    return trusting(SECURITY_INFO_NAMES, &names);
  }

  // Names under which a cache file lists just this certificate.
  ConnSecurityInfo listed(const Certificate& certificate, const std::string& file) const {
    // The path is copied without a terminator and relies on the zeros already in the field.
    ConnSecurityInfo names{u"cert", u"one.acme", u"TREE"};
    folder.write(file, "TREE\tone.acme\tcert\n" + certificate.pem()).copy(names.cacheFile, 1025);
    return names;
  }

  // Declared first so that it is taken before the other members and the constructor's body
  // allocate.
  const ptrdiff_t blocksBefore = liveBlocks();
  const TempDir folder;
  const Certificate ca = Certificate::root("CA");
  const Certificate otherCa = Certificate::root("CA");
  const Certificate server = ca.issueServer("server");
  const std::string caFile = folder.write("ca.pem", ca.pem());
  const std::string otherCaFile = folder.write("other.pem", otherCa.pem());
  TlsSession session;
};

TEST_F(Tls, APeerIsJudgedAlikeInTheHandshakeAndAfterIt) {
  const Certificate issuer = ca.issueAuthority("issuer");
  const Certificate below = issuer.issueServer("below");
  const auto byFile = [](const std::string& path) { return [=] { return trusting(path); }; };
  const auto byNames = [&](const Certificate& certificate, const char* file) {
    return [names = listed(certificate, file)] { return trusting(names); };
  };
  // Trust is a function because each use consumes a fresh verification. Among the cases, a listed
  // certificate is anchor enough even if it is an issuer below the root or the server's own. Equal
  // names do not help a certificate with another key, and a server's certificate cannot vouch for
  // another.
  const struct {
    const char* name;
    Certificate shown;
    std::function<Verification()> trust;
    int32_t result;
  } cases[] = {
      {"its CA", server, byFile(caFile), 0},
      {"another CA of that name", server, byFile(otherCaFile), ERR_TLS_FAILURE},
      {"no verification", otherCa.issueServer("x"), [] { return Verification{}; }, 0},
      {"a chain", below, byFile(caFile), 0},
      {"a chain through a leaf", server.issueServer("x"), byFile(caFile), ERR_TLS_FAILURE},
      {"expired", ca.issueServer("x", -1), byFile(caFile), ERR_TLS_FAILURE},
      {"a client's", ca.issueClient("x"), byFile(caFile), ERR_TLS_FAILURE},
      {"no file", server, byFile(folder / "missing"), ERR_TLS_FAILURE},
      {"listed CA", server, byNames(ca, "1"), 0},
      {"the same names in another file", server, byNames(otherCa, "2"), ERR_TLS_FAILURE},
      {"listed issuer", below, byNames(issuer, "3"), 0},
      {"listed itself", server, byNames(server, "4"), 0},
      {"listed sibling", server, byNames(ca.issueServer("server"), "5"), ERR_TLS_FAILURE},
  };
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    for (const auto& [name, shown, trust, result] : cases) {
      // Each case starts over on the same session object, so start must cope with what the case
      // before left behind.
      EXPECT_EQ(TlsPeer(shown, version).meet(session, trust()), result) << name;
      EXPECT_EQ(session.active(), result == 0) << name;

      // The peer is destroyed at the end of this statement, so the judgements below rest on what
      // the session kept of its certificate. Judging twice shows that the first result, good or
      // bad, does not change the second.
      ASSERT_EQ(TlsPeer(shown, version).meet(session), 0);
      for (int time = 0; time < 2; ++time) EXPECT_EQ(session.verify(trust()), result) << name;
    }
  }
}

TEST_F(Tls, WhatWasLoadedOrPassedIsNotReadAgain) {
  // Two memories are told apart here: certificates found by names serve later sessions too, while
  // a CA file that passed is remembered by the session it passed in.
  ConnSecurityInfo names = listed(ca, "cache");
  ASSERT_EQ(TlsPeer{server}.meet(session, trusting(names)), 0);
  unlink(names.cacheFile);
  // Names are compared up to their terminator, so the stray character must not make this a new
  // entry that needs the deleted file.
  names.serverDN[100] = 'x';  // after the terminator
  ASSERT_EQ(TlsPeer{server}.meet(session, trusting(names)), 0);

  ASSERT_EQ(session.verify(trusting(caFile)), 0);
  unlink(caFile.c_str());
  EXPECT_EQ(session.verify(trusting(caFile)), 0);

  // A new session has passed nothing.
  ASSERT_EQ(TlsPeer{server}.meet(session), 0);
  EXPECT_EQ(session.verify(trusting(caFile)), ERR_TLS_FAILURE);
  // Another tree is another entry, and the file it would have to be read from is gone.
  names.treeName[0] = 'X';
  EXPECT_EQ(session.verify(trusting(names)), ERR_TLS_FAILURE);
}

TEST_F(Tls, NamesWithoutAFileUseTheCacheInTheWorkingFolder) {
  ConnSecurityInfo names = listed(ca, "wrqscert.cache.pem");
  names.cacheFile[0] = '\0';
  const auto start = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // Not an assertion that returns, because the working folder belongs to the whole process and has
  // to be restored before the temporary one is deleted.
  EXPECT_EQ(TlsPeer{server}.meet(session, trusting(names)), 0);
  std::filesystem::current_path(start);
}

TEST_F(Tls, RefusesAnOldVersionAndDoesNotWaitForEver) {
  EXPECT_EQ(TlsPeer(server, TLS1_1_VERSION).meet(session), ERR_TLS_FAILURE);
  // The temporary pair lives until the statement ends, so the other end is open but silent and the
  // deadline alone ends the handshake.
  EXPECT_EQ(session.start(SocketPair{}.client.get(), {}, briefly()), ERR_TLS_FAILURE);
}

TEST_F(Tls, SendsAListAsOneRecordWhereItFits) {
  TlsPeer peer{server};
  ASSERT_EQ(peer.meet(session), 0);
  const Channel channel{peer.client.get(), session};
  const Bytes data = pattern(40'000);
  const ByteView all = data;

  // The empty piece between the two must neither end the list nor start a record: 16 + 0 + 7 bytes
  // arrive as 23.
  const std::array small{piece(all.first(16)), iovec{}, piece(all.subspan(16, 7))};
  EXPECT_EQ(channel.send(small, patiently()).bytes, 23U);
  EXPECT_EQ(peer.readRecord(), data.slice(0, 23));

  // The reader has to run alongside, as the socket has too little room for 40,000 bytes.
  auto records = std::async(std::launch::async, [&] {
    return std::vector{peer.readRecord(), peer.readRecord(), peer.readRecord()};
  });
  // Records are filled across the pieces: the first holds 16,384 bytes and not just the first
  // piece's 23, and the last holds 40,000 - 32,768 = 7,232.
  const std::array large{piece(all.first(23)), piece(all.subspan(23))};
  EXPECT_EQ(channel.send(large, patiently()).bytes, data.size());
  EXPECT_EQ(records.get(),
            (std::vector{data.slice(0, 16384), data.slice(16384, 16384), data.slice(32768)}));

  // Nobody reads any more, so the socket fills up and the deadline ends the send.
  EXPECT_EQ(channel.send(large, briefly()).error, ETIMEDOUT);
}

TEST_F(Tls, TicketsAreNotDataAndBufferedDataNeedsNoSocket) {
  TlsPeer peer{server};
  ASSERT_EQ(peer.meet(session), 0);
  const Channel channel{peer.client.get(), session};
  const Deadline now = Deadline::inMs(0);
  Bytes room(4);

  ASSERT_EQ(channel.await(now), 0) << "the tickets have arrived";
  // The socket was readable, yet reading it yields tickets and no data. That uses them up, so the
  // next wait finds nothing.
  EXPECT_EQ(channel.peek(room, now).error, ETIMEDOUT);
  EXPECT_EQ(channel.await(now), ETIMEDOUT);

  // The ticket is queued and goes out ahead of the data with the next write, so the peek has to
  // read past it.
  SSL_new_session_ticket(peer.session());
  peer.writeRecord(hex("01020304 05060708"));
  EXPECT_EQ(channel.peek(room, now).bytes, 4U);
  EXPECT_EQ(channel.receive(std::array{piece(room)}, now).bytes, 4U);
  EXPECT_EQ(room, hex("01020304"));
  // The socket is empty by now; the last four bytes lie decrypted in the session, and a wait that
  // asked just the socket would time out.
  EXPECT_EQ(channel.await(now), 0);
  EXPECT_EQ(channel.receive(std::array{piece(room)}, now).bytes, 4U);
  EXPECT_EQ(room, hex("05060708"));
}

TEST_F(Tls, AReadEndsAtItsDeadlineOnHalfARecordAndOnEndlessRecordsWithoutData) {
  TlsPeer peer{server};
  ASSERT_EQ(peer.meet(session), 0);
  const Channel channel{peer.client.get(), session};
  Bytes room(4);

  // Each ticket is a record that brings the reader no data. The deadline must be checked between
  // them, or a stream of such records could hold the read indefinitely.
  for (int ticket = 0; ticket < 50; ++ticket) SSL_new_session_ticket(peer.session());
  peer.writeRecord(hex("01"));
  EXPECT_EQ(channel.receive(std::array{piece(room)}, Deadline::inMs(0)).error, ETIMEDOUT);
  EXPECT_EQ(channel.receive(std::array{piece(room)}, patiently()).bytes, 1U);

  // Sent around the peer's session: a record header that announces 0x20 = 32 bytes, with one byte
  // of the body. The 31 that follow complete the record, which then fails to decrypt and ends the
  // session.
  peer.serverSends(hex("17 0303 0020 00"));
  EXPECT_EQ(channel.receive(std::array{piece(room)}, briefly()).error, ETIMEDOUT);
  peer.serverSends(Bytes(31));
  EXPECT_EQ(channel.receive(std::array{piece(room)}, patiently()).error, ECONNABORTED);
}

TEST_F(Tls, APeerThatHasGoneIsAnErrorAndNoSignal) {
  TlsPeer peer{server};
  ASSERT_EQ(peer.meet(session), 0);
  const Channel channel{peer.client.get(), session};
  Bytes room(4);
  // Closes the socket without the closing message of TLS, which is reported differently from an
  // orderly end.
  peer.server.reset();
  EXPECT_EQ(channel.send(std::array{piece(room)}, patiently()).error, EPIPE);
  EXPECT_EQ(channel.receive(std::array{piece(room)}, patiently()).error, ECONNRESET);
}

TEST_F(Tls, EachThreadConnectsWithWhatItChoseAndOnlyOnce) {
  const auto connect = [&] {
    SSL* connected = nullptr;
    // The peer and its sockets are gone once this statement ends, so CTLSShutdown runs without a
    // partner.
    const int32_t result =
        TlsPeer{server}.meet([&](int socket) { return DoCTLSConnect(socket, &connected); });
    return result == 0 ? CTLSShutdown(connected) : result;
  };

  ASSERT_EQ(CTLSReconfig(SECURITY_INFO_CA_FILE, otherCaFile.c_str()), 0);
  std::async(std::launch::async, [&] {
    EXPECT_EQ(CTLSReconfig(SECURITY_INFO_CA_FILE | SECURITY_INFO_NAMES, caFile.c_str()), 0);
    EXPECT_EQ(connect(), 0);
    EXPECT_EQ(CTLSReconfig(SECURITY_INFO_NONE, nullptr), 0);
  }).get();
  // The other thread's choices have not touched this thread's wrong CA, which fails the first
  // connect. That connect uses it up, and the second goes unverified.
  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(connect(), 0);

  // Here a missing file is reported at once, unlike in a verification, where it shows when a
  // certificate is judged.
  EXPECT_EQ(CTLSReconfig(SECURITY_INFO_CA_FILE, "missing"), ERR_TLS_FAILURE);
  EXPECT_EQ(CTLSReconfig(SECURITY_INFO_CA_FILE, nullptr), ERR_INVALID_REQUEST);
  EXPECT_EQ(CTLSReconfig(4, caFile.c_str()), ERR_INVALID_REQUEST);
}

TEST_F(Tls, MessagesAreReadPieceByPieceAndTheStreamOutlivesTheSession) {
  TlsPeer peer{server};
  SSL* connected = nullptr;
  ASSERT_EQ(peer.meet([&](int socket) { return DoCTLSConnect(socket, &connected); }), 0);
  Bytes room(24);
  // Four bytes and then twenty, so the reads below show how records are spread over the pieces.
  std::array pieces{piece(ByteView{room}.first(4)), piece(ByteView{room}.subspan(4))};
  const msghdr message{.msg_iov = pieces.data(), .msg_iovlen = pieces.size()};
  uint32_t count = 0;

  // Nothing but tickets can have arrived, and the read returns without waiting for data.
  EXPECT_EQ(HandleSSLStatus(connected, SSL_read(connected, room.data(), 1)), EAGAIN);
  for (const size_t size : {4, 8, 9}) peer.writeRecord(pattern(size));
  // The first record fills the first piece, the second puts 8 bytes into the next, and the
  // unfilled piece ends the read at 12.
  EXPECT_EQ(SocketReadMessage(connected, &message, &count, -1), 0);
  EXPECT_EQ(room.slice(0, count), pattern(4).raw(pattern(8)));
  // Takes 4 + 2 of the nine bytes and leaves three in the session.
  EXPECT_EQ(SocketReadMessage(connected, &message, &count, 6), 0);
  EXPECT_EQ(room.slice(0, count), pattern(6));

  EXPECT_EQ(SocketWriteMessage(connected, &message, &count), 0);
  EXPECT_EQ(count, 24U);
  EXPECT_EQ(peer.readRecord(), room);

  SSL_shutdown(peer.session());
  // The three bytes left over are still delivered after the peer's closing message; the error
  // comes with the read after them.
  EXPECT_EQ(SocketReadMessage(connected, &message, &count, 3), 0);
  EXPECT_EQ(SocketReadMessage(connected, &message, &count, -1), -1);
  EXPECT_EQ(HandleSSLStatus(connected, SSL_read(connected, room.data(), 1)), ECONNABORTED);

  EXPECT_EQ(CTLSShutdown(connected), 0);
  // The socket stays open and usable. The server reads it bare and gets this text first, so the
  // shutdown put nothing in front of it.
  send(peer.client.get(), "clear", 5, 0);
  EXPECT_EQ(peer.serverReceives(5), Bytes{}.chars("clear"));
}

TEST_F(Tls, FailsCleanlyWhileStoppedAndStartsAgain) {
  CTLSFinalize();
  SSL* connected = nullptr;
  EXPECT_EQ(CTLSReconfig(SECURITY_INFO_CA_FILE, caFile.c_str()), ERR_TLS_FAILURE);
  EXPECT_EQ(DoCTLSConnect(SocketPair{}.client.get(), &connected), -1);
  EXPECT_EQ(errno, ENOBUFS);
  {
    // Confined to this block, so that the start after it can allocate again.
    const FailingAllocation failure;
    EXPECT_EQ(CTLSInitialize(), -1);
  }
  // Also needed by the fixture, whose destructor stops the library once more.
  ASSERT_EQ(CTLSInitialize(), 0);
  EXPECT_EQ(TlsPeer{server}.meet(session, trusting(caFile)), 0);
}

TEST(TlsErrorStack, ListsAsManyErrorsAsFitAndTakesThemAll) {
  ERR_clear_error();
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  // With 1,000 characters of text this error has to be cut to fit, which leaves no room for the
  // third.
  ERR_raise_data(ERR_LIB_SSL, SSL_R_BAD_PACKET, "%s", std::string(1000, 'x').c_str());
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);

  std::vector<char> text(kTlsErrorTextSize, '?');
  EXPECT_THAT(BuildTLSErrorStack(text.data()),
              testing::MatchesRegex("\n\terror:[^\n-]+\n\terror:[^\n]+ - x+"));
  // The third error did not appear in the text but was taken from the queue as well, so it cannot
  // turn up in a later report.
  EXPECT_STREQ(BuildTLSErrorStack(text.data()), "");
}

}  // namespace
}  // namespace vtx::test
