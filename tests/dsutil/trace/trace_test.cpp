#include "dsutil/trace/trace.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <gmock/gmock.h>

#include "dsutil/error_log.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/host/hooks.h"
#include "dsutil/host/system_errors.h"
#include "dsutil/memory/heap.h"
#include "platform/ovp/errors.h"
#include "tests/support/trace_capture.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

using testing::EndsWith;
using testing::ExitedWithCode;
using testing::KilledBySignal;
using testing::MatchesRegex;

const std::string kTime = "[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

// A pattern for one line of the trace.
std::string line(const std::string& tag, const std::string& text) {
  return "[0-9]+: \\[" + kTime + "\\.[0-9]{3}\\]  " + tag + ": " + text + "\n";
}

std::string standardErrorOf(auto action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

void traceTo(const std::string& sink) {
  const ScopedVariable variable{"DCLIENTDEBUG", sink};
  readTraceSettings();
}

TEST(Trace, WritesBoundedLinesForKnownTags) {
  EXPECT_EQ(DBTrace(999, "off"), 0);
  const TraceCapture capture;
  EXPECT_EQ(DBTrace(999, "unknown"), ERR_INVALID_PARAMETER);
  EXPECT_EQ(DBTrace(TAG_HEX_DUMP, "never"), 0);
  trace(TAG_DEBUG, "%U %E", u"login", -601);
  const std::string first = capture.text();
  EXPECT_THAT(first, MatchesRegex(line("Debug", "login failed, no such entry \\(-601\\)")));

  trace(TAG_RCT, TraceLevel::Detail, "%s", std::string(300, 'x').c_str());
  const std::string second = capture.text().substr(first.size());
  EXPECT_THAT(second, MatchesRegex(line("RCT", "x+")));
  EXPECT_EQ(second.size(), 256u);
}

// The choice of tags lasts as long as the process, so it is made in a child.
TEST(TraceDeathTest, KeepsToTheChosenTags) {
  const std::pair<const char*, std::string> cases[] = {
      {"RSLV::conn:NONE:RCT", line("RSLV", "x") + line("RCT", "x")},
      {"conn:NONE", ""},
      {"", line("CONN", "x") + line("RSLV", "x") + line("ALLOC", "x") + line("RCT", "x")},
  };
  for (const auto& [names, written] : cases) {
    const auto run = [names] {
      const ScopedVariable tags{"DCLIENTDEBUGTAGS", names};
      traceTo("stderr");
      for (const TraceTag tag : {TAG_CONN, TAG_RSLV, TAG_ALLOC, TAG_RCT}) trace(tag, "x");
      _exit(0);
    };
    EXPECT_EXIT(run(), ExitedWithCode(0), MatchesRegex(written)) << names;
  }
}

TEST(Trace, KeepsToTheChosenLevel) {
  const std::pair<const char*, const char*> cases[] = {
      {"FATAL", "1"}, {"WARN", "2"}, {"ERR", "3"}, {"INFO", "4"}, {"warn", "5"}};
  for (const auto& [name, last] : cases) {
    const ScopedVariable level{"DCLIENTDEBUGLEVEL", name};
    const TraceCapture capture;
    for (uint32_t step = 1; step <= 6; ++step) DBTraceEx(TAG_CONN, step << 24, "%u", step);
    EXPECT_THAT(capture.text(), EndsWith(last + std::string{"\n"}));
    trace(TAG_CONN, "plain");
    EXPECT_THAT(capture.text(), EndsWith("plain\n"));
  }
}

TEST(Trace, AppendsAfterARestartAndFallsBackToStandardError) {
  const TempDir folder;
  for (const char* text : {"one", "two"}) {
    traceTo(folder / "trace");
    trace(TAG_INIT, text);
    closeTraceFile();
  }
  EXPECT_THAT(readFile(folder / "trace"), MatchesRegex(line("INIT", "one") + line("INIT", "two")));

  const std::string written = standardErrorOf([&] {
    traceTo(folder / "no/trace");
    trace(TAG_INIT, "three");
    traceTo("none");
    trace(TAG_INIT, "four");
  });
  EXPECT_THAT(written, MatchesRegex("Error: Could not open debug log file /.*/no/trace\n" +
                                    line("INIT", "three")));
}

TEST(Trace, LeavesErrnoAloneWhenItsFileIsFull) {
  traceTo("/dev/full");
  errno = EPIPE;
  trace(TAG_CONN, "lost");
  EXPECT_EQ(errno, EPIPE);
  traceTo("none");
  closeTraceFile();
}

TEST(Syslog, ReceivesTraceLinesAndErrors) {
  VTX_REQUIRE_NAMESPACE();
  const TempDir devices;
  const FileDescriptor log{socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0)};
  sockaddr_un address{.sun_family = AF_UNIX};
  (devices / "log").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(log.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(mountOver("/dev", devices.path()));
  const auto next = [&] {
    char message[512] = {};
    recv(log.get(), message, sizeof message - 1, 0);
    return std::string{message};
  };

  err_init("tool");
  traceTo("syslog");
  trace(TAG_CONN, "100%%s");
  traceTo("none");
  EXPECT_THAT(next(), MatchesRegex("<31>.* tool\\[[0-9]+\\]: .*  CONN: 100%s"));

  bsyslog = 1;
  errno = ENOENT;
  err_warnsys("file %d", 7);
  bsyslog = 0;
  EXPECT_THAT(next(), MatchesRegex("<27>.*: file 7"));
  EXPECT_THAT(next(), MatchesRegex("<27>.*: No such file or directory"));
  umount("/dev");
}

TEST(ErrorLog, WritesOneLineForEachMessage) {
  const std::string written = standardErrorOf([] {
    errno = ENOENT;
    err_warn("a %d", 1);
    err_warn("b\n");
    err_warnsys("c");
    my_perror();
  });
  EXPECT_THAT(written, MatchesRegex(kTime + " a 1\n" + kTime + " b\n" + kTime +
                                    " c( No such file or directory\n){2}"));
}

TEST(ErrorLogDeathTest, EndsTheProcess) {
  EXPECT_EXIT(err_quit("gone"), ExitedWithCode(1), "gone\n");
  EXPECT_EXIT((errno = EPIPE, err_sys("gone")), ExitedWithCode(1), "gone Broken pipe\n");
  EXPECT_EXIT((errno = EPIPE, err_dump("gone")), KilledBySignal(SIGABRT), "gone Broken pipe\n");
}

TEST(Events, AreWantedOnlyWhileTracing) {
  EXPECT_EQ(EVCheckEventRegistration(EVENT_CONN_TRACE), -1);
  const TraceCapture capture;
  EXPECT_TRUE(eventWanted(EVENT_CONN_TRACE));
  EXPECT_EQ(OVPToDSError(OVP_ERR_INVALID_HANDLE), ERR_INVALID_PARAMETER);
  EXPECT_EQ(EVCheckEventRegistration(EVENT_CLIENT_BUFFERS), -1);
  EXPECT_THAT(
      capture.text(),
      MatchesRegex(line("MISC", "Unable to map OVP error to VTX error, returned as -1\\.")));
}

// The leak checker is the judge.
TEST(Events, FreeTheRecordsThatTheyAreGiven) {
  const auto record = [] { return static_cast<EVInfo*>(DMAllocPersist(sizeof(EVInfo))); };
  EXPECT_EQ(EVReportEventGiveInfo(record()), 0);
  EXPECT_EQ(EVSelectiveReportEventGiveInfo(record(), 1), 0);
  EXPECT_EQ(DDSReportEventGiveInfo(record()), 0);
  EXPECT_EQ(DDSSelectiveReportEventGiveInfo(record(), 1), 0);
}

}  // namespace
}  // namespace vtx::test
