#include <netinet/in.h>
#include <sys/time.h>

#include <csignal>

#include <gmock/gmock.h>

#include "config/host/descriptor_wait.h"
#include "config/host/error_mapping.h"
#include "config/host/host_address.h"
#include "dsutil/files/file_descriptor.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    out.reset(ends[0]);
    in.reset(ends[1]);
  }
  void fill() const { EXPECT_EQ(write(in.get(), "x", 1), 1); }

  FileDescriptor out;
  FileDescriptor in;
};

TEST(HostAddress, ComesFromTheFirstInterface) {
  TestConfig config{{{"v2k.server.tcp-port", "600"}}};
  char name[HOST_ADDRESS_SIZE] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  const std::string host = name;
  const std::string longest = std::string(250, 'a') + ".";
  const std::pair<std::string, std::string> cases[] = {
      {"@524", host + ":524"},
      {"10.0.0.1@1524,10.0.0.2@2524", "10.0.0.1:1524"},
      {"10.0.0.1,10.0.0.2@2524", "10.0.0.1:600"},
      {"lo@7", "127.0.0.1:7"},
      {"nosuch0", host + ":600"},
      {"fe80::1@524", "[fe80::1]:524"},
      {"[fe80::1]", "[fe80::1]:600"},
      {longest, longest + ":600"},
      {longest + "a", ""},
  };
  for (const auto& [interfaces, expected] : cases) {
    config.set("v2k.server.interfaces", interfaces);
    char address[HOST_ADDRESS_SIZE];
    EXPECT_EQ(FindHostName(address), expected.empty() ? -1 : 0) << interfaces;
    EXPECT_EQ(address, expected);
  }
  EXPECT_EQ(FindHostName(nullptr), -1);
}

TEST(ErrorMapping, TurnsSystemAndCompletionCodesIntoDirectoryErrors) {
  const std::pair<int, int32_t> cases[] = {{0, 0},
                                           {-1, ERR_END_OF_STREAM},
                                           {ECONNRESET, ERR_REMOTE_FAILURE},
                                           {ENOTSUP, ERR_INVALID_PARAMETER},
                                           {ENOENT, ERR_STREAM_NOT_FOUND}};
  for (const auto& [number, error] : cases) EXPECT_EQ(ErrnoToDSError(number), error);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrnoToDSError(EDOM), -255);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("errno 33 returned as -255"));

  EXPECT_EQ(CXToDSError(150), -150);
  EXPECT_EQ(CXToDSError(-601), -601);
  EXPECT_EQ(DSToCXError(-601), 601);
  EXPECT_EQ(DSToCXError(INT32_MIN), INT32_MIN);
}

TEST(DescriptorWait, EndsOnInputOrShutdown) {
  const Pipe data;
  const Pipe shutdown;
  DHShutdownFd = shutdown.out.get();
  EXPECT_EQ(wait_on_fd(-1, -1), EINVAL);
  EXPECT_EQ(wait_on_fd(data.out.get(), 0), ETIMEDOUT);
  data.fill();
  EXPECT_EQ(wait_on_fd(data.out.get(), -1), 0);
  shutdown.fill();
  EXPECT_EQ(wait_on_fd(data.out.get(), -1), ETIMEDOUT);
  DHShutdownFd = -1;
}

TEST(DescriptorWait, KeepsItsTimeOutUnderSignals) {
  using namespace std::chrono;
  const Pipe silent;
  std::signal(SIGALRM, [](int) {});
  const itimerval often{{0, 5000}, {0, 5000}};
  const itimerval never{};
  setitimer(ITIMER_REAL, &often, nullptr);
  const auto start = steady_clock::now();
  EXPECT_EQ(wait_on_fd(silent.out.get(), 100), ETIMEDOUT);
  EXPECT_GE(steady_clock::now() - start, 90ms);
  setitimer(ITIMER_REAL, &never, nullptr);
}

TEST(DescriptorWait, GivesTheOutcomeOfAConnect) {
  const FileDescriptor server{socket(AF_INET, SOCK_STREAM, 0)};
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(server.get(), generic, size), 0);
  ASSERT_EQ(getsockname(server.get(), generic, &size), 0);
  const auto connectNow = [&] {
    const FileDescriptor client{socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)};
    EXPECT_TRUE(connect(client.get(), generic, size) == 0 || errno == EINPROGRESS);
    return wait_for_connect(client.get(), UINT32_MAX);
  };
  EXPECT_EQ(connectNow(), ECONNREFUSED);
  ASSERT_EQ(listen(server.get(), 1), 0);
  EXPECT_EQ(connectNow(), 0);
}

}  // namespace
}  // namespace vtx::test
