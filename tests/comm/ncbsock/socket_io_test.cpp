#include "comm/ncbsock/socket_io.h"

#include <future>

#include "comm/discovery/dns_clock.h"
#include "comm/ncbsock/channel.h"
#include "comm/ncbsock/host_process.h"
#include "comm/ncbsock/socket_error.h"
#include "config/host/descriptor_wait.h"
#include "tests/comm/ncbsock/socket_pair.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

struct UdpSocket {
  UdpSocket() {
    address.ipv4 = {AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address.ipv4;
    EXPECT_EQ(bind(get(), &address.any, length), 0);
    getsockname(get(), &address.any, &length);
  }
  int get() const { return descriptor.get(); }

  FileDescriptor descriptor{socket(AF_INET, SOCK_DGRAM, 0)};
  OVP_AddrBuf_t address{};
};

std::vector<iovec> cutUp(const Bytes& bytes, size_t pieceSize) {
  std::vector<iovec> pieces;
  for (ByteView rest = bytes; !rest.empty(); rest = rest.subspan(pieces.back().iov_len)) {
    pieces.push_back({});
    pieces.push_back(piece(rest.first(std::min(pieceSize, rest.size()))));
  }
  return pieces;
}

TEST(Channel, CompletesASendThatTheSocketTakesInParts) {
  const SocketPair sockets;
  const Bytes message = pattern(300'000);
  auto received = std::async([&] { return sockets.serverReceives(message.size()); });

  const Transfer sent = Channel{sockets.client.get()}.send(cutUp(message, 9973), patiently());
  EXPECT_EQ(sent.error, 0);
  EXPECT_EQ(sent.bytes, message.size());
  EXPECT_EQ(received.get(), message);
}

TEST(Channel, GivesUpOnAPeerThatDoesNotReadAndRaisesNoSignalWhenItHasGone) {
  SocketPair sockets;
  const Channel channel{sockets.client.get()};
  const Bytes message(300'000);
  EXPECT_EQ(channel.send(std::array{piece(message)}, briefly()).error, ETIMEDOUT);

  shutdown(sockets.server.get(), SHUT_RDWR);
  EXPECT_EQ(channel.send(std::array{piece(message)}, patiently()).error, EPIPE);
}

TEST(Channel, TakesExactlyWhatIsAskedForFromAStream) {
  const SocketPair sockets;
  const Channel channel{sockets.client.get()};
  const Bytes stream = pattern(10'000);
  auto trickle = std::async([&] {
    for (size_t offset = 0; offset < stream.size(); offset += 7)
      sockets.serverSends(stream.slice(offset, 7));
  });

  Bytes room(100);
  EXPECT_EQ(channel.receiveExactly(cutUp(room, 30), 95, patiently()).bytes, 95U);
  EXPECT_EQ(room, stream.slice(0, 95).fill(5));
  EXPECT_EQ(channel.skip(9800, patiently()).bytes, 9800U);
  EXPECT_EQ(channel.receiveExactly(cutUp(room, 30), SIZE_MAX, patiently()).bytes, 100U);
  EXPECT_EQ(room, stream.slice(9895, 100));
}

TEST(Channel, TellsSilenceFromAStallAndFromTheEndOfTheStream) {
  SocketPair sockets;
  const Channel channel{sockets.client.get()};
  Bytes room(8);
  const auto receive = [&] {
    const Transfer transfer = channel.receiveExactly(std::array{piece(room)}, 8, briefly());
    return std::pair<int, int>{transfer.bytes, transfer.error};
  };

  EXPECT_EQ(receive(), std::pair(0, ETIMEDOUT));
  sockets.serverSends(hex("010203"));
  EXPECT_EQ(receive(), std::pair(3, ETIMEDOUT));
  sockets.serverSends(hex("0405"));
  sockets.server.reset();
  EXPECT_EQ(receive(), std::pair(2, ECONNRESET));
}

TEST(Channel, StopsWaitingWhenTheHostShutsDown) {
  const SocketPair sockets;
  const SocketPair shutdownSignal;
  DHShutdownFd = shutdownSignal.client.get();
  shutdownSignal.serverSends({1});

  const Channel channel{sockets.client.get()};
  const Deadline deadline = patiently();
  Bytes room(300'000);
  EXPECT_EQ(channel.receive(std::array{piece(room)}, deadline).error, ETIMEDOUT);
  EXPECT_EQ(channel.send(std::array{piece(room)}, deadline).error, ETIMEDOUT);
  EXPECT_FALSE(deadline.passed());
  DHShutdownFd = -1;
}

TEST(SocketIo, MovesWholeDatagramsAndCutsThemToTheLimit) {
  const UdpSocket from;
  const UdpSocket to;
  const Bytes datagram = pattern(50);
  const std::vector<iovec> outgoing = cutUp(datagram, 20);
  uint32_t count = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ConnSendTo(from.get(), outgoing.data(), size32(outgoing), &count, 0, &to.address.any,
                         sizeof to.address.ipv4),
              0);
    EXPECT_EQ(count, 50U);
  }

  Bytes room(40);
  std::vector<iovec> incoming = cutUp(room, 16);
  const uint32_t peek = MSG_PEEK;
  OVP_AddrBuf_t sender{};
  socklen_t senderLength = sizeof sender;
  ASSERT_EQ(ConnRecvFrom(to.get(), incoming.data(), size32(incoming), &count, &peek, &sender.any,
                         &senderLength, 30'000, 18),
            0);
  EXPECT_EQ(count, 18U);
  EXPECT_EQ(room, datagram.slice(0, 18).fill(22));
  EXPECT_EQ(senderLength, sizeof sender.ipv4);
  EXPECT_EQ(sender.ipv4.sin_port, from.address.ipv4.sin_port);

  ASSERT_EQ(ConnRecv(to.get(), incoming.data(), size32(incoming), &count, nullptr, 0, -1), 0);
  EXPECT_EQ(count, 40U);
  EXPECT_EQ(room, datagram.slice(0, 40));

  msghdr message{.msg_iov = incoming.data(), .msg_iovlen = incoming.size()};
  ASSERT_EQ(SocketRecvMessage(to.get(), &message, 0, &count, 5), 0);
  EXPECT_EQ(count, 5U);

  for (const uint32_t timeout : {0, 30}) {
    const Deadline soonest = Deadline::inMs(timeout / 2);
    EXPECT_EQ(ConnRecv(to.get(), incoming.data(), 2, &count, nullptr, timeout, -1), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_TRUE(soonest.passed());
  }
}

TEST(SocketError, MapsTwoErrorsAndPassesTheRestOn) {
  EXPECT_EQ(SocketToDSError(ECONNRESET), ERR_REMOTE_FAILURE);
  EXPECT_EQ(SocketToDSError(ETIMEDOUT), ERR_CONNECTION_TIMED_OUT);
  EXPECT_EQ(SocketToDSError(ECONNREFUSED), ECONNREFUSED);
}

TEST(DnsClock, CountsWholeSecondsOfCalendarTime) {
  const uint32_t before = static_cast<uint32_t>(time(nullptr)) * 1000;
  const uint32_t elapsed = DNSMillisecondsUp() - before;
  EXPECT_EQ(elapsed % 1000, 0U);
  EXPECT_LT(elapsed, 30'000U);
}

TEST(HostProcess, OnlyTheFirstLineOfTheReleaseFileTurnsTlsOff) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir etc;
  ASSERT_TRUE(mountOver("/etc", etc.path()));
  const std::string optOut = "Disable Dclient RUTEL";
  const std::pair<std::string, bool> cases[] = {
      {optOut + "\n", false},
      {"Release 9\n" + optOut + "\n", true},
      {std::string(255 - optOut.size(), ' ') + optOut, false},
      {std::string(256 - optOut.size(), ' ') + optOut, true},
      {"# " + optOut + " here", false},
  };
  for (const auto& [contents, available] : cases) {
    etc.write("zelvor-release", contents);
    DclientDecideIfThisIsRKTServer();
    EXPECT_EQ(tlsAvailable(), available) << contents;
  }
  unlink("/etc/zelvor-release");
  DclientDecideIfThisIsRKTServer();
  EXPECT_TRUE(tlsAvailable());
  umount("/etc");
}

TEST(HostProcess, KnowsTheDaemonAndNodeByTheStartOfTheirNames) {
  VTX_REQUIRE_NAMESPACE();
  if (sizeof(void*) == 4) GTEST_SKIP() << "qemu answers for /proc/self/exe itself";
  const TempDir folder;
  folder.write("zelvor-release", "Disable Dclient RUTEL");
  folder.write("self/exe", "");
  ASSERT_TRUE(mountOver("/etc", folder.path()));
  ASSERT_TRUE(mountOver("/proc", folder.path()));
  DclientDecideIfThisIsRKTServer();

  const std::tuple<const char*, bool, bool> cases[] = {
      {"/opt/vtxd", true, false},
      {"/opt/myvtxd", false, false},
      {"/vtxd/nodejs", false, true},
      {"/node/vtxdx", true, false},
      {"", false, false},  // cannot be read
  };
  for (const auto& [path, daemon, node] : cases) {
    const std::string link = folder / "self/exe";
    unlink(link.c_str());
    EXPECT_EQ(symlink(path, link.c_str()) == 0, *path != '\0');
    DclientDecideIfProcessIsVtxd();
    EXPECT_EQ(WeAreInsideVtxd(), daemon) << path;
    EXPECT_EQ(WeAreInsideNode(), node) << path;
    EXPECT_EQ(tlsAvailable(), daemon) << path;
  }
  umount("/proc");
  umount("/etc");
  DclientDecideIfThisIsRKTServer();
}

}  // namespace
}  // namespace vtx::test
