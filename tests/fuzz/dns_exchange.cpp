// A name server's answers as they arrive over the network: a datagram and, after a truncated one,
// the bytes of a TCP stream. The server on 127.0.0.1:53, which the target's own resolv.conf names,
// answers every query with them, giving each the identifier of the query that it answers. It needs
// the namespace of scripts/in-namespace.
//
// The input is a byte that chooses the lookup, the big-endian size of the datagram, the datagram,
// and the stream; or, for the lookup of a URL from a referral, the URL's UTF-16 text.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/discovery/dns/lookup.h"
#include "comm/discovery/dns/referral.h"
#include "comm/discovery/dns/request.h"
#include "dsutil/dsutil.h"
#include "tests/fuzz/checks.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/temp_dir.h"
#include "vtx/memory.h"

namespace {

using vtx::fuzz::require;

constexpr uint16_t kDnsPort = 53;
constexpr size_t kIdentifierOffset = 0;

struct Answers {
  std::mutex lock;
  std::vector<uint8_t> datagram;
  std::vector<uint8_t> stream;  // a length field, then the message
};

Answers& answers() {
  static Answers answers;
  return answers;
}

int listening(int type) {
  const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{AF_INET, htons(kDnsPort), {htonl(INADDR_LOOPBACK)}, {}};
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && listen(socket, 8) != 0)) {
    std::perror("name server");
    std::exit(1);
  }
  return socket;
}

// Gives the answer the identifier of the query, where it has room for one.
void answerTo(const uint8_t* query, size_t querySize, std::vector<uint8_t>& answer, size_t offset) {
  if (querySize >= kIdentifierOffset + 2 && answer.size() >= offset + 2) {
    answer[offset] = query[kIdentifierOffset];
    answer[offset + 1] = query[kIdentifierOffset + 1];
  }
}

void serveDatagram(int socket) {
  std::array<uint8_t, 1024> query;
  sockaddr_in peer{};
  socklen_t peerSize = sizeof peer;
  const ssize_t size = recvfrom(socket, query.data(), query.size(), 0,
                                reinterpret_cast<sockaddr*>(&peer), &peerSize);
  if (size < 0) return;
  std::vector<uint8_t> answer;
  {
    const std::lock_guard lock{answers().lock};
    answer = answers().datagram;
  }
  answerTo(query.data(), static_cast<size_t>(size), answer, 0);
  sendto(socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
}

void serveStream(int listener) {
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  std::array<uint8_t, 1024> query;
  size_t received = 0;
  // The query's length field, and its identifier.
  while (received < 4) {
    const ssize_t size = recv(connection, query.data() + received, query.size() - received, 0);
    if (size <= 0) break;
    received += static_cast<size_t>(size);
  }
  std::vector<uint8_t> answer;
  {
    const std::lock_guard lock{answers().lock};
    answer = answers().stream;
  }
  if (received >= 4) answerTo(query.data() + 2, received - 2, answer, 2);
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t size = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (size <= 0) break;
    sent += static_cast<size_t>(size);
  }
  close(connection);
}

[[noreturn]] void serve(int datagrams, int streams) {
  for (;;) {
    std::array<pollfd, 2> sockets{{{datagrams, POLLIN, 0}, {streams, POLLIN, 0}}};
    if (poll(sockets.data(), sockets.size(), -1) <= 0) continue;
    if (sockets[0].revents != 0) serveDatagram(datagrams);
    if (sockets[1].revents != 0) serveStream(streams);
  }
}

std::array<IAddress, 2> loopbackPath() {
  std::array<IAddress, 2> path{};
  path[0].length = vtx::kIPv4Length;
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  std::memcpy(path[0].address, &loopback, sizeof loopback);
  return path;
}

void checkAddresses(int32_t result, uint32_t count, uint32_t room, const IAddress* addresses) {
  if (result != 0) return;
  for (uint32_t index = 0; index < std::min(count, room); ++index) {
    require(addresses[index].length == vtx::kIPv4Length ||
            addresses[index].length == vtx::kIPv6Length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static const vtx::test::TempDir folder;
  const std::string settings = folder.write("resolv.conf", "nameserver 127.0.0.1\n");
  vtx::fuzz::replaceHostFile("/etc/resolv.conf", settings);
  std::thread{serve, listening(SOCK_DGRAM), listening(SOCK_STREAM)}.detach();
  return DSUtilInit(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t choice = data[0] % 5;
  const size_t datagramSize = std::min<size_t>(data[1] << 8 | data[2], size - 3);
  const uint8_t* rest = data + 3 + datagramSize;
  {
    const std::lock_guard lock{answers().lock};
    answers().datagram.assign(data + 3, rest);
    answers().stream.assign(choice == 4 ? data + size : rest, data + size);
  }

  auto path = loopbackPath();
  constexpr uint32_t kRoom = 4;
  std::array<IAddress, kRoom> addresses{};
  uint32_t count = 0;
  int32_t result = 0;
  switch (choice) {
    case 0:
      result =
          DNSGetAddressesOfHost(path.data(), "vtx.example.com.", kRoom, &count, addresses.data());
      break;
    case 1:
      result = DNSGetAddressesOfService(path.data(), "krtl", "tcp", "example.com.", kRoom, &count,
                                        addresses.data());
      break;
    case 2: {
      const uint8_t address[] = {127, 0, 0, 1};
      Referral* names = nullptr;
      if (DNSGetHostName(path.data(), DNS_TYPE_A, address, &count, &names) == 0) DMFree(names);
      return 0;
    }
    case 3:
      result = DNSGetVTXAddresses(path.data(), "ACME.example.com.", kRoom, &count, addresses.data(),
                                  nullptr);
      break;
    case 4: {
      // Exactly the bytes of the address, as a reply holds them.
      const size_t length = static_cast<size_t>(data + size - rest);
      const auto url = std::make_unique<uint8_t[]>(length);
      std::copy(rest, data + size, url.get());
      Referral* referral = nullptr;
      if (DNSNetRefToVTXReferral(static_cast<uint32_t>(length), url.get(), &referral) == 0)
        DMFree(referral);
      return 0;
    }
  }
  checkAddresses(result, count, kRoom, addresses.data());
  return 0;
}
