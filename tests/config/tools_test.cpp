/*
 * Exercises the helpers around the configuration: choosing an instance, reading passwords,
 * deriving folders from a program's path, printing packed and translated messages, copying files,
 * setting group ownership, changing letter case, resizing arrays and waiting on threads. Terminal
 * holds both ends of a pseudo-terminal; a child process runs the tool on one end while the test
 * types and reads on the other. What a child changes in memory stays in the child, so its results
 * come back as screen output or as an exit code. Code that ends the process runs in a death test,
 * which sees only the exit code and standard error.
 */
#include <fcntl.h>
#include <grp.h>
#include <libintl.h>
#include <pty.h>
#include <utmp.h>

#include <atomic>
#include <climits>
#include <filesystem>

#include <gmock/gmock.h>

#include "config/tools/files.h"
#include "config/tools/instances.h"
#include "config/tools/letter_case.h"
#include "config/tools/messages.h"
#include "config/tools/password_input.h"
#include "config/tools/program_paths.h"
#include "config/tools/resize.h"
#include "config/tools/threads.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/memory/owned.h"
#include "tests/config/child_process.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"
#include "tests/support/test_config.h"
#include "vtx/config.h"

namespace vtx::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The user's side of a pseudo-terminal.
class Terminal {
 public:
  Terminal() {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    master_.reset(master);
    slave_.reset(slave);
    // Reads must return at once when nothing has arrived, because readUntil() polls.
    fcntl(master, F_SETFL, O_NONBLOCK);
  }

  // Runs `body` in the terminal's foreground.
  template <class Body>
  ChildProcess run(Body body) {
    // login_tty starts a new session with this terminal as its controlling one and puts it on the
    // three standard streams. The code 100 sets a failure to do so apart from the results of the
    // bodies.
    return ChildProcess{[&] { return login_tty(slave_.get()) == 0 ? body() : 100; }};
  }

  void type(std::string_view keys) {
    EXPECT_EQ(write(master_.get(), keys.data(), keys.size()), std::ssize(keys));
  }

  // Takes what appears on the screen, up to and including `end`.
  std::string readUntil(const std::string& end) {
    std::string shown;
    const auto arrived = [&] {
      // Reads byte by byte and stops right after the end text, so what follows stays there for the
      // next call.
      for (char next = 0; !shown.ends_with(end) && read(master_.get(), &next, 1) == 1;)
        shown += next;
      return shown.ends_with(end);
    };
    EXPECT_TRUE(eventually(arrived)) << shown;
    return shown;
  }

  bool echoes() const {
    termios settings{};
    return tcgetattr(slave_.get(), &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

 private:
  FileDescriptor master_;
  // Kept open in the parent too, so that echoes() can still ask for the settings after the child
  // has ended.
  FileDescriptor slave_;
};

class Instances : public testing::Test {
 protected:
  std::string list(const std::string& lines) const { return folder_.write("list", lines); }

  TempDir folder_;
  // The commented name must be ignored, the mixed-case key recognised, and the last line read
  // without a newline. The tree name of 40 characters is longer than the 32 that get shown.
  std::string first_ = folder_.write(
      "first.conf",
      "#v2k.vtx.server-name=old\nV2K.vtx.Server-Name=srv\nv2k.vtx.server-context=o=x\n"
      "v2k.base.tree-name=" +
          std::string(40, 'T'));
  std::string second_ = folder_.write("second.conf", "v2k.vtx.server-name=other\n");
  char chosen_[PATH_MAX] = {};
};

TEST_F(Instances, ASingleReadableOneIsTakenWithoutAsking) {
  testing::internal::CaptureStdout();
  // The blank and the unreadable entry are skipped without using up a number, so the readable one
  // is [1] and is chosen without a question.
  EXPECT_EQ(list_and_select_config(chosen_, list("\n/no/such\n" + first_).c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n[1] Instance at " + first_ + ":  srv.o=x." + std::string(32, 'T') + "\n");
  EXPECT_EQ(chosen_, first_);
  // A list with no readable instance and a list that can't be opened both give -1.
  EXPECT_EQ(list_and_select_config(chosen_, list("/no/such\n").c_str()), -1);
  EXPECT_EQ(list_and_select_config(chosen_, "/no/such"), -1);
}

TEST_F(Instances, TheUserIsAskedUntilTheAnswerIsValid) {
  const std::string both = list(first_ + "\n" + second_ + "\n");
  // In the first row everything but the last answer is rejected: out of range, trailing letters, a
  // leading blank, four digits. "002" counts as 2. "Q" and Ctrl-D, which is \4, quit with 0 and no
  // path.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"\n", "0\n", "3\n", "1x\n", " 1\n", "0001\n", "002\n"}, "2 " + second_},
      {{"Q\n"}, "0 "},
      {{"\4"}, "0 "},
  };
  for (const auto& [answers, outcome] : cases) {
    Terminal terminal;
    ChildProcess tool = terminal.run([&] {
      const int32_t count = list_and_select_config(chosen_, both.c_str());
      // The choice is made in the child's copy of chosen_, so it is printed between brackets for
      // the parent to read.
      return std::printf("<%d %s>", count, chosen_) < 0 ? 1 : 0;
    });
    // The second instance has neither context nor tree name, which leaves "other..". The terminal
    // turns the newline into "\r\n".
    EXPECT_THAT(terminal.readUntil("other..\r\n"), HasSubstr("[2] Instance at " + second_));
    for (const std::string& answer : answers) {
      // Waiting for the question before each answer shows that the previous one was rejected and
      // asked for again.
      terminal.readUntil("[ 1 - 2 ] or 'q' to quit: ");
      terminal.type(answer);
    }
    EXPECT_THAT(terminal.readUntil(">"), testing::EndsWith("<" + outcome + ">"));
    EXPECT_EQ(tool.wait(), 0);
  }

  const auto inBackground = [&] {
    // Without a terminal on standard output the tool takes itself to be in the background and
    // exits. The death test's child closes the stream, so the parent keeps its own.
    close(STDOUT_FILENO);
    list_and_select_config(chosen_, both.c_str());
  };
  EXPECT_EXIT(inBackground(), testing::ExitedWithCode(1), "when run in background");
}

TEST(Password, IsTypedAtTheTerminalUnseen) {
  // \3 is Ctrl-C, which would normally interrupt the program but here becomes part of the
  // password. Of 300 typed characters, 255 are kept.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {nullptr, "se\3cret", "se\3cret"},
      {"Again: ", std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const auto& [prompt, typed, answer] : cases) {
    Terminal terminal;
    ChildProcess tool = terminal.run([prompt = prompt, answer = answer] {
      // With standard output closed, the prompt has to reach the terminal by another way.
      close(STDOUT_FILENO);
      int unread = 0;
      const bool right = askForPassword(prompt) == answer;
      // The number of unread bytes becomes the exit code. It must be 0, so that the surplus of a
      // long password isn't left for whatever reads next.
      return right && ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 ? unread : 1;
    });
    // Typing waits for the prompt, since keys that arrive before echo is switched off could show
    // up on the screen.
    EXPECT_EQ(terminal.readUntil(": "), prompt != nullptr ? prompt : "Password: ");
    terminal.type(typed + "\n");
    // Only the line end appears, and no character of the password before it.
    EXPECT_EQ(terminal.readUntil("\n"), "\r\n");
    EXPECT_EQ(tool.wait(), 0);
    EXPECT_TRUE(terminal.echoes());
  }
}

TEST(Password, ComesFromStandardInputWithoutATerminal) {
  const TempDir folder;
  const std::string input = folder.write("input", "secret\n");
  ChildProcess tool{[&] {
    // A new session has no controlling terminal, so the password has to come from standard input,
    // here a file. The newline is not part of the result.
    setsid();
    dup2(open(input.c_str(), O_RDONLY), STDIN_FILENO);
    return std::strcmp(getpass(""), "secret");
  }};
  EXPECT_EQ(tool.wait(), 0);
}

TEST(Password, ComesFromWhereTheArgumentSays) {
  const TempDir folder;
  const ScopedVariable variable{"VTX_TEST_PASSWORD", "secret"};
  // Prefixes are recognised in any case. What follows "pass:" is taken literally, so "Pass:env:x"
  // means "env:x" and not a variable.
  const std::pair<std::string, const char*> cases[] = {
      {"secret", "secret"},
      {"Pass:env:x", "env:x"},
      {"ENV:VTX_TEST_PASSWORD", "secret"},
      {"file:" + folder.write("line", "secret\n"), "secret"},
      {"file:" + folder.write("bare", "secret"), "secret"},
      {"file:" + folder.write("empty", ""), ""},
      {"file:" + folder.path(), nullptr},
      {"file:/no/such", nullptr},
      {"env:VTX_NO_SUCH", nullptr},
      {"secret7", nullptr},
      {"", nullptr},
  };
  for (const auto& [argument, password] : cases) {
    // Six characters and the terminator just fit; "secret7" is refused instead of being cut.
    char out[7];
    EXPECT_STREQ(GetPassword(argument.c_str(), out, sizeof out), password) << argument;
  }
}

TEST(ProgramPaths, FollowFromThePlaceOfTheProgram) {
  const TempDir folder;
  // Made canonical because links are resolved in the results, and the temporary folder may itself
  // lie behind one.
  const std::string root = fs::canonical(folder.path());
  const std::string product = root + "/opt/zelvor/Velmora";
  fs::create_symlink(folder.write("opt/zelvor/Velmora/bin/vtx-tool", ""), folder / "link");
  const ScopedVariable path{"PATH", "/no/such::" + product + "//bin/"};
  const std::string conf = "/etc/opt/zelvor/Velmora/conf";
  // A path that doesn't exist is cut as text, while a link is followed to the real program. A bare
  // name is looked up in PATH. When the installation lies below another root, that root also comes
  // before the configuration folder. A program that isn't found gives empty folders but still the
  // standard configuration folder.
  const std::pair<std::string, std::array<std::string, 3>> cases[] = {
      {"/opt/zelvor/Velmora/bin/none",
       {"/opt/zelvor/Velmora/lib64", "/opt/zelvor/Velmora/bin", conf}},
      {folder / "link", {product + "/lib64", product + "/bin", root + conf}},
      {"vtx-tool", {product + "/lib64", product + "/bin", root + conf}},
      {"/none", {"/lib64", "/", conf}},
      {"none", {"", "", conf}},
  };
  char out[3][PATH_MAX];
  for (const auto& [program, folders] : cases) {
    compute_paths(program.c_str(), out[0], out[1], out[2]);
    EXPECT_THAT(folders, testing::ElementsAre(out[0], out[1], out[2])) << program;
  }
  // Outputs that aren't wanted may be null, and so may the program.
  compute_paths(nullptr, nullptr, nullptr, out[0]);
  EXPECT_EQ(out[0], conf);
  // The PATH entry comes back as written, double slash included, in memory the caller has to free.
  EXPECT_EQ(Owned<char>{get_path("vtx-tool")}.get(), product + "//bin/");
  EXPECT_EQ(get_path("none"), nullptr);
}

TEST(ProgramPaths, AreCutAndTidied) {
  // These results are not freed, unlike the allocated one below. A name with no folder part but
  // slashes after it gives null.
  const std::pair<const char*, const char*> unallocated[] = {
      {"///", "/"}, {"//a/", "/"}, {"", "."}, {"./a", "."}, {"a//", nullptr}};
  for (const auto& [path, folder] : unallocated) EXPECT_STREQ(find_dirname(path), folder) << path;
  EXPECT_STREQ(Owned<char>{find_dirname("a/b//c/")}.get(), "a/b");

  // Not const, because the slashes are removed in place.
  std::pair<std::string, const char*> untidy[] = {{"//a///b/", "/a/b"}, {"///", "/"}, {"", ""}};
  for (auto& [path, tidy] : untidy) EXPECT_STREQ(RemoveXtraSlashes(path.data()), tidy);
}

std::string printed(Bytes message) {
  testing::internal::CaptureStdout();
  // Printf takes the format and its packed arguments as one block. The pointer made from 1 selects
  // standard output, which is being captured.
  Printf(reinterpret_cast<const char*>(message.data()), reinterpret_cast<FILE*>(1));
  return testing::internal::GetCapturedStdout();
}

// The zero byte ends the format, and the arguments start right behind it without alignment.
Bytes format(std::string_view text) { return Bytes{}.chars(text).u8(0); }

// A message catalogue; `entries` are sorted by their original text.
std::string catalogue(const std::vector<std::array<std::string, 2>>& entries) {
  const auto count = static_cast<uint32_t>(entries.size());
  // A GNU .mo header of seven words, or 28 bytes, and then two tables with 8 bytes per entry. With
  // two entries the originals' table is at 28, the translations' at 44 and the texts begin at 60.
  // There is no hash table, so lookups rely on the sorted order.
  Bytes index = Bytes{}.words({0x950412DE, 0, count, 28, 28 + 8 * count, 0, 0});
  std::string texts;
  for (const int column : {0, 1}) {
    for (const auto& entry : entries) {
      // The recorded length leaves out the terminator, and the offset is taken before the text is
      // appended.
      index.u32(entry[column].size()).u32(28 + 16 * count + texts.size());
      texts += entry[column] + '\0';
    }
  }
  return std::string{index.begin(), index.end()} + texts;
}

TEST(Messages, TakeTheirArgumentsFromBehindTheFormat) {
  const double half = 0.5;
  // The words 0 and 1 are the low and high half of one 64-bit number, 4294967296. "%n" prints
  // nothing and only passes over the two fill bytes, the string lies inline at the end, and a lone
  // "%" at the end vanishes.
  EXPECT_EQ(printed(format("%c|%-4d|%#x|%lu|%llx|%.2f|100%%|%n|%5s|%")
                        .words({'A', 7, 255, UINT32_MAX, 0, 1})
                        .raw(Bytes{&half, sizeof half})
                        .fill(2)
                        .raw(format("end"))),
            "A|7   |0xff|-1|4294967296|0.50|100%||  end|");
  // Uncut this would be 4047 + 1 + 1 + 1 = 4050 characters; the output stops after 4048, before
  // the second number.
  EXPECT_EQ(printed(format("%4047d.%d.").words({1, 2})), std::string(4046, ' ') + "1.");
}

TEST(Messages, AreTranslatedButKeepTheirConversions) {
  const TempDir folder;
  folder.write("xx/LC_MESSAGES/vtx.mo",
               catalogue({{"%2d of %s.", "[%3s aus %n]"}, {"trees", "Baum"}}));
  // gettext ignores LANGUAGE in the "C" locale, so another one has to be set first.
  const ScopedVariable language{"LANGUAGE", "xx"};
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  bindtextdomain("vtx", folder.path().c_str());
  // The translation supplies the words but not the conversions: "%3s" and "%n" are replaced in
  // order by the original "%2d" and "%s", so they still match the packed arguments. The string
  // argument is translated as well.
  EXPECT_EQ(printed(format("%2d of %s.").u32(5).raw(format("trees"))), "[ 5 aus Baum]");
  setlocale(LC_ALL, "C");
}

TEST(Messages, PrintingTheVersionEndsTheProcess) {
  EXPECT_THAT(DHVelmVersion(0), testing::MatchesRegex(".* [0-9.]+ build [0-9]+ "));
  const auto print = [] {
    // The death test compares standard error, so standard output is sent there.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    DHVelmVersion(1);
  };
  EXPECT_EXIT(print(), testing::ExitedWithCode(0), " build ");
}

TEST(FileCopy, ReplacesTheDestinationButNeverItsSource) {
  const TempDir folder;
  const Bytes bytes = pattern(20000);
  const std::string text{bytes.begin(), bytes.end()};
  const std::string source = folder.write("source", text);
  // The old copy is longer than the source, so the test fails if its tail isn't cut off.
  const std::string copy = folder.write("copy", text + "old tail");
  EXPECT_EQ(filecopy(source.c_str(), copy.c_str()), 0);
  EXPECT_EQ(readFile(copy), text);

  // A hard link is the source under another name; emptying it for the copy would destroy the
  // source.
  fs::create_hard_link(source, folder / "same");
  EXPECT_EQ(filecopy(source.c_str(), (folder / "same").c_str()), -1);
  EXPECT_EQ(readFile(source), text);

  // A source that can't be opened leaves the destination alone, while one that fails later, such
  // as a folder, costs the destination.
  EXPECT_EQ(filecopy("/no/such", copy.c_str()), -1);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(filecopy(folder.path().c_str(), copy.c_str()), -1);
  EXPECT_FALSE(fs::exists(copy));

  // Writes to /dev/full fail for lack of space, and a destination that is a device must not be
  // removed after that.
  fs::create_symlink("/dev/full", folder / "device");
  EXPECT_EQ(filecopy(source.c_str(), (folder / "device").c_str()), -1);
  EXPECT_TRUE(fs::exists(folder / "device"));
}

TEST(FolderOwnership, NeedsAGroupThatExists) {
  TestConfig config;
  const std::string folder = config.varDir();
  const auto apply = [&] { return SetDirPermissionAndGroupOwnership(folder.c_str(), 0710); };
  const auto mode = [&] { return static_cast<int>(fs::status(folder).permissions()); };
  InitConfig();
  // With the group name not yet set this succeeds without changing anything, as the mode check
  // further down shows.
  EXPECT_EQ(apply(), 0);
  config.set("v2k.server.osgroup-name", "no-such-group");
  EXPECT_EQ(apply(), -1);
  EXPECT_NE(mode(), 0710);

  // The process's own group is one it may assign without special rights.
  config.set("v2k.server.osgroup-name", getgrgid(getegid())->gr_name);
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(mode(), 0710);
  EXPECT_EQ(SetDirPermissionAndGroupOwnership("/no/such", 0), ENOENT);
}

TEST(LetterCase, FollowsTheLocaleAndKeepsCharactersWhole) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  char out[5];
  EXPECT_EQ(strtoupper(out, sizeof out, "a\xC3\xA9"), 0);
  EXPECT_STREQ(out, "A\xC3\x89");
  // "abc", the two bytes of the last letter and the terminator would need 6 bytes. With 5, the
  // letter is left out whole rather than cut in half.
  EXPECT_EQ(strtolower(out, sizeof out, "ABC\xC3\x89"), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(strtolower(out, sizeof out, "\xFF"), -1);
  setlocale(LC_CTYPE, "C");
}

TEST(Resize, ZeroesNewItemsAndRefusesImpossibleSizes) {
  void* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(resize(&array, &count, 2, 3), 0);
  // Filling the memory with ones and then shrinking from 3 items to 1 leaves old data behind, so
  // growing by one has to clear the new item itself.
  std::memset(array, 0xFF, 6);
  ASSERT_EQ(resize(&array, &count, 2, -2), 0);
  ASSERT_EQ(resize(&array, &count, 2, 1), 0);

  // Two items can't lose three, and the next growth is too large; both give 12, which is ENOMEM on
  // Linux. After these and the failed allocation, array and count must be unchanged.
  EXPECT_EQ(resize(&array, &count, 2, -3), 12);
  EXPECT_EQ(resize(&array, &count, 2, INT32_MAX), 12);
  const FailingAllocation failure;
  EXPECT_EQ(resize(&array, &count, 2, 1), 12);
  EXPECT_EQ(Bytes(array, 2 * count), hex("ffff 0000"));
  DMFree(array);
}

TEST(Threads, CountAndWakeEachOther) {
  MutexCondPair pair;
  ASSERT_EQ(pthread_mutexcond_init_np(&pair), 0);
  EXPECT_EQ(pthread_mutexcond_timedwait_np(&pair, 1), ETIMEDOUT);
  uint32_t counter = 0;
  std::atomic<int> wakings = 0;
  std::thread waiter{[&] {
    // The two threads may reach the counter in either order. If the decrement comes first, the
    // unsigned value wraps and the increment brings it back to 0.
    pthread_lock_and_increment_np(&counter, &pair.mutex);
    wakings += pthread_mutexcond_wait_np(&pair) == 0;
    // Unlike the wait before it, this form expects the caller to hold the mutex.
    pthread_mutex_lock(&pair.mutex);
    wakings += pthread_cond_timedwait_rel_np(&pair.condition, &pair.mutex, UINT32_MAX) == 0;
    pthread_mutex_unlock(&pair.mutex);
  }};
  pthread_lock_and_decrement_np(&counter, &pair.mutex);
  // A signal sent before the other thread waits is lost, so it is repeated until a waking shows.
  // One of the repeats may already have ended the second wait, hence ">= 1".
  EXPECT_TRUE(eventually([&] { return pthread_mutexcond_signal_np(&pair) == 0 && wakings >= 1; }));
  EXPECT_TRUE(
      eventually([&] { return pthread_mutexcond_broadcast_np(&pair) == 0 && wakings == 2; }));
  waiter.join();
  EXPECT_EQ(counter, 0U);
}

}  // namespace
}  // namespace vtx::test
