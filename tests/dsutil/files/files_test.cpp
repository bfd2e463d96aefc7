#include <fcntl.h>

#include <gmock/gmock.h>

#include "dsutil/files/file_calls.h"
#include "dsutil/files/line_reader.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

TEST(FileCalls, OpenAsTheModeSays) {
  const struct {
    const char* mode;
    bool creates;
    bool reads;
    const char* afterWriting;
  } cases[] = {
      {"r", false, true, "old"}, {"rb+", false, true, "Xld"}, {"wb", true, false, "X"},
      {"wb+", true, true, "X"},  {"a", true, false, "oldX"},  {"a+", true, true, "oldX"},
  };
  for (const auto& [mode, creates, reads, afterWriting] : cases) {
    SCOPED_TRACE(mode);
    const TempDir folder;
    EXPECT_EQ(bool{FileDescriptor{DFopen((folder / "new").c_str(), mode)}}, creates);

    const std::string path = folder.write("file", "old");
    const FileDescriptor file{DFopen64(path.c_str(), mode)};
    EXPECT_EQ(fcntl(file.get(), F_GETFD), FD_CLOEXEC);
    EXPECT_EQ(DFtell(file.get()), mode[0] == 'a' ? 3 : 0);
    DFputc('X', file.get());
    EXPECT_EQ(readFile(path), afterWriting);
    Drewind(file.get());
    EXPECT_EQ(DFgetc(file.get()), reads ? afterWriting[0] : -1);
  }
  EXPECT_EQ(DFopen("/dev/null", "x"), -1);
  EXPECT_EQ(DFerror(), EINVAL);
}

TEST(FileCalls, ReadLinesAndBytes) {
  const TempDir folder;
  const int32_t file = DFopen(folder.write("file", "abcdef\n\xFE\xFFxyz").c_str(), "r");
  char text[5];
  EXPECT_STREQ(DFgets(text, sizeof text, file), "abcd");
  EXPECT_STREQ(DFgets(text, sizeof text, file), "ef\n");
  EXPECT_EQ(DFgetc(file), -2);
  EXPECT_EQ(Dgetc(file), -1);
  EXPECT_EQ(DFeof(file), 0);
  EXPECT_EQ(DFread(text, 2, 2, file), 3);
  EXPECT_EQ(DFeof(file), -1);
  EXPECT_EQ(DFgets(text, sizeof text, file), nullptr);
  EXPECT_EQ(DFgets(nullptr, 5, file), nullptr);

  constexpr int64_t kFar = 5'000'000'000;
  EXPECT_EQ(DFseek(file, kFar, SEEK_SET), 0);
  EXPECT_EQ(DFseek(file, -1, SEEK_SET), -1);
  EXPECT_EQ(DFtell(file), kFar);
  Dclearerr(file);
  EXPECT_EQ(DFerror(), 0);
  EXPECT_EQ(DFgetc(file), 'a');
  EXPECT_EQ(DFclose(file), 0);
}

TEST(FileCalls, WriteTextAndReportFailure) {
  const TempDir folder;
  const FileDescriptor file{DFopen((folder / "file").c_str(), "w")};
  EXPECT_EQ(DFputs("ab", file.get()), 2);
  EXPECT_EQ(DFwrite("cdef", 2, 2, file.get()), 4);
  EXPECT_EQ(DFprintf(file.get(), "%-40000d", 7), 40000);
  EXPECT_EQ(readFile(folder / "file"), "abcdef7" + std::string(32766, ' '));

  const FileDescriptor full{DFopen("/dev/full", "w")};
  EXPECT_EQ(Dputc('a', full.get()), -1);
  EXPECT_EQ(DFputs("a", full.get()), -1);
  EXPECT_EQ(DFprintf(full.get(), "a"), -1);
}

// A line that was too long ends with "...".
std::vector<std::string> linesOf(const std::string& path) {
  std::array<char, 5> storage;
  LineReader file{path.c_str(), storage};
  std::vector<std::string> lines;
  while (const auto line = file.next()) {
    EXPECT_EQ(line->text, storage.data());
    lines.push_back(std::string{line->text} + (line->tooLong ? "..." : ""));
  }
  return lines;
}

TEST(LineReader, SkipsTheTailOfALongLineWhereverABlockEnds) {
  const TempDir folder;
  for (size_t length = 4084; length <= 4097; ++length) {
    const std::string path =
        folder.write("file", std::string(length, 'x') + "\nabcd\n\nabcde\nend");
    EXPECT_THAT(linesOf(path), testing::ElementsAre("xxxx...", "abcd", "", "abcd...", "end"));
  }
  EXPECT_THAT(linesOf(folder.write("file", "one\n")), testing::ElementsAre("one"));
  EXPECT_THAT(linesOf(folder / "missing"), testing::IsEmpty());
  EXPECT_THAT(linesOf(folder.path()), testing::IsEmpty());
}

}  // namespace
}  // namespace vtx::test
