/*
 * Drives the configuration store through its public calls and checks it from three sides: the
 * codes returned, the values read back and the text of the file on disk. The fixture points the
 * store at a file in a temporary folder; edit() changes that file behind the store's back, and
 * start() does the same before initialising the store. valueOf() turns a read into text, so
 * values, deletions and error codes can be compared alike. The store is shared by the whole
 * process, so a successful start has to be balanced by an exit, and the fixture's destructor
 * supplies one. Later cases add other processes, a held lock, a full disk and failing allocations.
 */
#include "config/store/store.h"

#include <fcntl.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "config/store/config_file.h"
#include "dsutil/files/file_descriptor.h"
#include "dsutil/host/events.h"
#include "dsutil/memory/owned.h"
#include "platform/ovp/errors.h"
#include "tests/config/child_process.h"
#include "tests/support/allocations.h"
#include "tests/support/bytes.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "vtx/config.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

constexpr char kPort[] = "v2k.server.tcp-port";
constexpr char kTree[] = "v2k.base.tree-name";
constexpr char kContext[] = "v2k.vtx.server-context";

// Null means that events are dropped. A test that points this at a local vector must set it back
// to null before the vector goes out of scope.
std::vector<Bytes>* reportedRecords = nullptr;

// The name follows the linker's --wrap convention, under which calls to DDSReportEvent arrive here
// instead. C linkage keeps the name unmangled, which that substitution depends on.
extern "C" int32_t __wrap_DDSReportEvent(uint32_t type, uint32_t size, const void* data, uint32_t) {
  if (reportedRecords != nullptr && type == EVENT_CHANGE_CONFIG_PARM)
    reportedRecords->emplace_back(data, size);
  return 0;
}

// The flags are merged into the type word, which is how CFG_AS_DEFAULT gets passed.
int32_t writeNumber(const std::string& key, int32_t number, uint32_t flags = 0) {
  return CfgWriteKey(key.c_str(), CFG_TYPE_INTEGER | flags, 0, &number, nullptr);
}

int32_t writeText(const std::string& key, const std::string& text) {
  return CfgWriteKey(key.c_str(), CFG_TYPE_STRING, 0, text.c_str(), nullptr);
}

std::string failed(int32_t error) { return "error " + std::to_string(error); }

// The value as text, or what stands in its way.
std::string valueOf(const std::string& key) {
  uint32_t type = 0;
  // Aligned because an integer value is loaded from it, and zero-filled so that whatever a read
  // leaves untouched ends the text.
  alignas(int32_t) char value[4096] = {};
  uint32_t size = sizeof value;
  const int32_t error = CfgReadKey(key.c_str(), &type, &size, value, nullptr);
  if (error != 0) return failed(error);
  // Checked before the type, so a deleted key gives "deleted" followed by any value still
  // delivered with it.
  if ((type & CFG_DELETED) != 0) return std::string{"deleted"} + value;
  // Types other than integer are shown as text up to the first zero byte, so a one-byte value of 1
  // appears as "\1".
  return (type & CFG_TYPE_MASK) == CFG_TYPE_INTEGER ? std::to_string(load<int32_t>(value)) : value;
}

class Store : public testing::Test {
 protected:
  Store() { SetConfigFile(path_.c_str()); }
  // The body runs before the members are destroyed, so the store is shut down while its folder
  // still exists. An exit without a start returns 0, so tests that have already shut down may end
  // here too.
  ~Store() override {
    CfgExit();
    SetConfigFile("");
  }

  void edit(const std::string& text) { folder_.write("vtx.conf", text); }
  // Passing false lets a file with invalid lines load. A failed ASSERT here leaves only this
  // helper, not the calling test.
  void start(const std::string& text) {
    edit(text);
    ASSERT_EQ(CfgInit(nullptr, false), 0);
  }
  std::string file() const { return readFile(path_); }

  // Must stay declared before path_, whose initialiser uses it.
  TempDir folder_;
  std::string path_ = folder_ / "vtx.conf";
};

TEST_F(Store, CountsItsStartsAndLeavesNothingBehind) {
  // Taken before the first start, so that the comparison after the last exit covers what the store
  // itself allocated.
  const ptrdiff_t before = liveBlocks();
  start("v2k.server.tcp-port=600\n");
  ASSERT_EQ(CfgInit(nullptr, false), 0);
  // Two starts need two exits: the first leaves one user, and the key stays readable. The second
  // reaches 0, and a further exit stays at 0 instead of going negative.
  EXPECT_EQ(CfgExit(), 1);
  EXPECT_EQ(valueOf(kPort), "600");
  EXPECT_EQ(CfgExit(), 0);
  EXPECT_EQ(CfgExit(), 0);
  EXPECT_EQ(liveBlocks(), before);

  EXPECT_EQ(valueOf(kPort), failed(OVP_ERR_SYSTEM_FAILURE));
  EXPECT_EQ(writeNumber(kPort, 1), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(CfgDeleteKey(kPort), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(CfgRewriteFile(), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(CfgGetParams(), nullptr);
  ASSERT_EQ(CfgInit(nullptr, false), 0);
  EXPECT_EQ(valueOf(kPort), "600");
}

TEST_F(Store, ParsesKeys) {
  start("a.two  words.c=1\n");
  // A blank splits "v2k server/tcp-port" after the first name, but in "v2k.server tcp-port" it
  // belongs to the second name, which therefore isn't found. Inside a name, runs of blanks count
  // as equal: "two \t words" finds "two  words". Letter case, repeated separators and outer blanks
  // make no difference.
  const std::pair<std::string, std::string> cases[] = {
      {"V2K.SERVER.TCP-PORT", "524"},
      {" \tv2k server/tcp-port", "524"},
      {"..v2k\\\\ server .tcp-port.", "524"},
      {"a. two \t words /c", "1"},
      {"v2k.server tcp-port", failed(CFG_ERR_NO_SUCH_KEY)},
      {"v2k.ser%ver", failed(OVP_ERR_INVALID_PARAMETER)},
      {std::string(5000, 'k'), failed(OVP_ERR_INVALID_PARAMETER)},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(valueOf(key), value) << key;
  EXPECT_EQ(writeNumber("...", 1), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgDeleteKey(""), OVP_ERR_INVALID_PARAMETER);
}

TEST_F(Store, LoadsEachLineAsItsKeysType) {
  // With "long=" this makes 5 + 4089 = 4094 characters, or 4096 bytes with newline and terminator.
  // The same line with "_" in front is one character longer and is left out.
  const std::string longest = "long=" + std::string(4089, 'x');
  start("# v2k.server.udp-port=1\n  # v2k.server.udp-port=2\nno value\n=3\nbad%key=4\n" + longest +
        "\n_" + longest + "\n\tv2k.server.tcp-port = +600 ports # was 524\n" +
        "v2k.base.dclient.use-udp=256\nv2k.vtx.server-context=o=\xC3\xA9\nother.key = a = b ");
  // The value is cut at the "#", and the number ends at the first character that can't belong to
  // it: "+600 ports" gives 600.
  EXPECT_EQ(valueOf(kPort), "600");
  EXPECT_EQ(valueOf("v2k.server.udp-port"), "524");
  // 256 has a zero low byte, so reading 1 shows that the number is reduced to true or false before
  // it is stored in one byte.
  EXPECT_EQ(valueOf("v2k.base.dclient.use-udp"), "\1");
  // Only the first "=" separates key and value, and the blanks around the value are trimmed.
  EXPECT_EQ(valueOf("other.key"), "a = b");
  EXPECT_EQ(valueOf("long").size(), 4089U);
  EXPECT_EQ(valueOf("_long"), failed(CFG_ERR_NO_SUCH_KEY));

  uint32_t type = 0;
  char16_t text[4];
  uint32_t size = sizeof text - 1;
  EXPECT_EQ(CfgReadKey(kContext, &type, &size, text, nullptr), OVP_ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, sizeof text);
  ASSERT_EQ(CfgReadKey(kContext, &type, &size, text, nullptr), 0);
  EXPECT_EQ(std::u16string{text}, u"o=\u00E9");
  EXPECT_EQ(type, CFG_TYPE_UNICODE);
  // A value buffer without a size is refused, whereas leaving out both is a valid way to ask for
  // the type alone.
  EXPECT_EQ(CfgReadKey(kContext, &type, nullptr, text, nullptr), OVP_ERR_INVALID_PARAMETER);
}

TEST_F(Store, NoticesEveryChangeHoweverSoon) {
  start("other=1\n");
  // The hundred files are equally long and follow each other quickly, so a change can't be
  // recognised by file size and may share a coarse timestamp with the one before.
  for (int port = 600; port < 700; ++port) {
    edit("v2k.server.tcp-port=" + std::to_string(port) + "\n");
    ASSERT_EQ(valueOf(kPort), std::to_string(port));
  }
  // Without force, a file that was already loaded is skipped; with force it is read again.
  EXPECT_EQ(CfgLoadFile(false), CFG_LOAD_SKIPPED);
  EXPECT_EQ(CfgLoadFile(true), 0);

  std::filesystem::remove(path_);
  // A missing file is an error even when forced, and the values loaded last stay in place.
  EXPECT_EQ(CfgLoadFile(true), ENOENT);
  EXPECT_EQ(valueOf(kPort), "699");

  edit("no value\n");
  // The invalid line is reported, yet the load takes effect: a key with a built-in value falls
  // back to it, while one known only from the file is marked deleted.
  EXPECT_EQ(CfgLoadFile(false), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(valueOf(kPort), "524");
  EXPECT_EQ(valueOf("other"), "deleted");
}

TEST_F(Store, ValidatesTheFileOnRequest) {
  EXPECT_EQ(CfgInit(nullptr, true), ENOENT);
  // Only the last case succeeds. It has to stay last, because the others expect the store not to
  // be running, and the fixture's destructor balances its start. A repeated key is refused even
  // with a blank before the "=", but "a" and "A" pass as different here, although lookups ignore
  // case.
  const std::pair<const char*, int32_t> cases[] = {
      {"a=1\n a =2\n", OVP_ERR_ALREADY_EXISTS},
      {"a=1\nb= # none\n", OVP_ERR_INVALID_PARAMETER},
      {" \n", OVP_ERR_INVALID_PARAMETER},
      {" # indented\n", 1},
      {"# a=1\n\na=1\nA=2", 0},
  };
  for (const auto& [text, result] : cases) {
    edit(text);
    EXPECT_EQ(CfgInit(nullptr, true), result) << text;
    EXPECT_EQ(valueOf(kPort), result == 0 ? "524" : failed(OVP_ERR_SYSTEM_FAILURE));
    EXPECT_EQ(CfgLineNum, 0U);
  }
}

TEST_F(Store, RewritesOnlyTheValueThatChanged) {
  // The first case swaps 524 for 600 and keeps blanks, comments and the odd "0099 x". The second
  // updates both lines that name the key. The third ends the last line before appending a new one.
  // In the fourth, lines that hold no usable setting disappear in the rewrite, among them one that
  // is too long.
  const std::pair<std::string, std::string> cases[] = {
      {"# top\n\n  v2k.server.tcp-port = 524  # usual\n  # indented\nv2k.server.udp-port=0099 x\n",
       "# top\n\n  v2k.server.tcp-port = 600  # usual\n  # indented\nv2k.server.udp-port=0099 x\n"},
      {"V2K/Server/tcp-port=1\nv2k.server.tcp-port=2",
       "V2K/Server/tcp-port=600\nv2k.server.tcp-port=600\n"},
      {"# no newline", "# no newline\nv2k.server.tcp-port=600\n"},
      {"  \n===\nword\nempty=\n =x\nbad%=1\nlong=" + std::string(5000, 'x') + "\nkept=1\n",
       "kept=1\nv2k.server.tcp-port=600\n"},
  };
  for (const auto& [before, after] : cases) {
    start(before);
    EXPECT_EQ(writeNumber(kPort, 600), 0);
    EXPECT_EQ(file(), after);
    EXPECT_EQ(valueOf(kPort), "600");
    // Without this exit the next start would only raise the count and not begin with a fresh
    // store.
    CfgExit();
  }
}

TEST_F(Store, SavesAnUnchangedValueWithTheNextChange) {
  const std::string original = "v2k.server.udp-port=524\ninvalid\n";
  start(original);
  // 524 is already the port's value, so the write succeeds without touching the file, and the
  // value stays pending.
  ASSERT_EQ(writeNumber(kPort, 524), 0);
  ASSERT_EQ(writeNumber("v2k.server.udp-port", 524, CFG_AS_DEFAULT), 0);
  EXPECT_EQ(file(), original);
  // The reload complains about the invalid line but doesn't lose the pending port.
  ASSERT_EQ(CfgLoadFile(true), OVP_ERR_INVALID_PARAMETER);

  // Appending adds the pending line and leaves the rest alone, even the invalid line.
  ASSERT_EQ(CfgAppendPending(), 0);
  EXPECT_EQ(file(), original + "v2k.server.tcp-port=524\n");
  // A real change rewrites the file. That drops the invalid line, and also the udp-port line,
  // since that key was written as a default.
  ASSERT_EQ(writeText(kTree, "T"), 0);
  EXPECT_EQ(file(), "v2k.server.tcp-port=524\nv2k.base.tree-name=T\n");
}

TEST_F(Store, RewritesASingleLine) {
  start("");
  ASSERT_EQ(writeNumber(kPort, 524), 0);
  // The line is edited in place, so the buffer needs room to grow: "1" becomes "524" here. The
  // result is 1 for a line to keep and 0 for one without a usable setting.
  char line[4096] = " v2k.server.tcp-port = 1 # c\n";
  EXPECT_EQ(CfgRewriteLine(line, sizeof line), 1);
  EXPECT_STREQ(line, " v2k.server.tcp-port = 524 # c\n");
  char invalid[4096] = "key=\n";
  EXPECT_EQ(CfgRewriteLine(invalid, sizeof invalid), 0);
  ASSERT_EQ(CfgRewriteFile(), 0);
  EXPECT_EQ(file(), "");
}

TEST_F(Store, RefusesWhatALineCannotHold) {
  // The long comment makes the length limit bite: the line has 19 + 1 + 3 + 4000 + 1 = 4024 bytes
  // with its newline, and a value of 100 characters would make it 4123.
  const std::string original = "v2k.base.tree-name=T # " + std::string(4000, 'c') + "\n";
  start(original);
  // A newline would start another setting, "#" would start a comment, and outer blanks would be
  // trimmed on the next load, so none of these could be read back as written.
  for (const std::string& text :
       {std::string{"a\nv2k.server.tcp-port=1"}, std::string{"a#b"}, std::string(100, 'x'),
        std::string(5000, 'x'), std::string{"  lead"}, std::string{"trail\t"}, std::string{" "}})
    EXPECT_EQ(writeText(kTree, text), OVP_ERR_INVALID_PARAMETER) << text;
  EXPECT_EQ(CfgWriteKey(kContext, CFG_TYPE_UNICODE, 0, u"a#b", nullptr), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgWriteKey(kContext, CFG_TYPE_UNICODE, 0, u"a ", nullptr), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgWriteKey(kContext, CFG_TYPE_UNICODE, 0,
                        std::u16string(CFG_MAX_UNICODE_LENGTH + 1, u'\u00E9').c_str(), nullptr),
            OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgWriteKey(kContext, CFG_TYPE_UNICODE, 0, std::u16string(5000, u'x').c_str(), nullptr),
            OVP_ERR_INVALID_PARAMETER);
  // The explicit size of 3 carries the newline, and below it the zero byte, into the check.
  EXPECT_EQ(CfgWriteKey("new.key", CFG_TYPE_BYTES, 3, "a\nb", nullptr), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgWriteKey("new.key", CFG_TYPE_BYTES, 3, "a\0b", nullptr), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(CfgWriteKey(kTree, CFG_TYPE_FILE_TEXT, 2, "x", nullptr), OVP_ERR_INVALID_PARAMETER);
  EXPECT_EQ(file(), original);
  EXPECT_EQ(valueOf(kTree), "T");
  // A refused write doesn't even leave the parent of the new key behind.
  EXPECT_EQ(valueOf("new"), failed(CFG_ERR_NO_SUCH_KEY));
}

TEST_F(Store, HoldsOnlyUnicodeTextThatAReadGivesWhole) {
  const auto read = [](std::u16string& text) {
    std::vector<char16_t> units(2 * CFG_MAX_UNICODE_LENGTH);
    uint32_t size = size32(units) * sizeof(char16_t);
    const int32_t error = CfgReadKey(kContext, nullptr, &size, units.data(), nullptr);
    text = units.data();
    // The reported size must cover exactly the text and its terminator, so a value cut short or
    // followed by extra units fails.
    return error == 0 && size == (text.size() + 1) * sizeof(char16_t);
  };
  std::u16string text;
  // This text is too long to hold and reads as empty, but its line survives when another key is
  // changed.
  const std::string tooLong = "v2k.vtx.server-context=" + std::string(2000, 'x') + "\n";
  start(tooLong + "v2k.server.tcp-port=600\n");
  ASSERT_TRUE(read(text));
  EXPECT_EQ(text, u"");
  ASSERT_EQ(writeNumber(kPort, 601), 0);
  EXPECT_EQ(file(), tooLong + "v2k.server.tcp-port=601\n");

  std::string longest;
  // Each character takes two bytes in UTF-8 but one UTF-16 unit, so the limit is shown to count
  // units, not bytes.
  for (uint32_t i = 0; i < CFG_MAX_UNICODE_LENGTH; ++i) longest += "\xC3\xA9";
  edit("v2k.vtx.server-context=" + longest + "\n");
  ASSERT_TRUE(read(text));
  EXPECT_EQ(text, std::u16string(CFG_MAX_UNICODE_LENGTH, u'\u00E9'));

  const std::u16string written(CFG_MAX_UNICODE_LENGTH, u'\u65E5');
  ASSERT_EQ(CfgWriteKey(kContext, CFG_TYPE_UNICODE, 0, written.c_str(), nullptr), 0);
  ASSERT_TRUE(read(text));
  EXPECT_EQ(text, written);
}

TEST_F(Store, DeletesASubtreeAndItsLines) {
  start("a.b=1\n# note\na.b.c=2\na.d=3\n");
  ASSERT_EQ(CfgDeleteKey("a.b"), 0);
  EXPECT_EQ(file(), "# note\na.d=3\n");
  EXPECT_EQ(valueOf("a.b.c"), "deleted");
  // Deleted keys can still be read as deleted, but count as missing for a second deletion.
  EXPECT_EQ(CfgDeleteKey("a.b"), CFG_ERR_NO_SUCH_KEY);

  uint32_t type = 0;
  ASSERT_EQ(CfgDeleteKey("a.d"), 0);
  // With its last live child gone, "a" no longer reports children, although deleted ones are
  // remembered.
  ASSERT_EQ(CfgReadKey("a", &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, CFG_TYPE_NONE);

  // Writing below a deleted key brings its parent back to life as well.
  ASSERT_EQ(writeText("a.b.c", "2"), 0);
  EXPECT_EQ(file(), "# note\na.b.c=2\n");
  ASSERT_EQ(CfgReadKey("a.b", &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, CFG_TYPE_NONE | CFG_HAS_CHILDREN);
}

TEST_F(Store, EnumeratesLiveChildrenUntilToldToStop) {
  start("a.x=1\na.gone=2\na.y.z=3\na.stop=4\na.late=5\n");
  ASSERT_EQ(CfgDeleteKey("a.gone"), 0);
  using Seen = std::vector<std::tuple<std::string, uint32_t, uint32_t>>;
  // A non-zero result ends the enumeration and becomes the result of CfgEnumKey, so "late" is
  // never visited. The callback captures nothing and reaches the vector through the user pointer.
  const CfgEnumCallback collect = [](const char* name, uint32_t type, uint32_t length, const void*,
                                     uint32_t, uint32_t, void* user) {
    static_cast<Seen*>(user)->emplace_back(name, type, length);
    return name == std::string{"stop"} ? 7 : 0;
  };
  Seen seen;
  EXPECT_EQ(CfgEnumKey("a", collect, &seen), 7);
  // Length 2 is one digit and its terminator. The deleted child is left out, and "y" has children
  // but no value.
  EXPECT_EQ(seen, (Seen{{"x", 6, 2}, {"y", CFG_HAS_CHILDREN, 0}, {"stop", 6, 2}}));
  EXPECT_EQ(CfgEnumKey("a.gone", collect, &seen), CFG_ERR_NO_SUCH_KEY);
}

TEST_F(Store, ReportsAChangedRecordOnce) {
  start("");
  std::vector<Bytes> records;
  reportedRecords = &records;
  const int32_t port = 600;
  CfgKeyIDs ids{};
  EXPECT_EQ(CfgWriteKey(kPort, CFG_TYPE_INTEGER, 0, &port, &ids), 0);
  // Writing the same value again must not add a second record.
  EXPECT_EQ(writeNumber(kPort, port), 0);
  reportedRecords = nullptr;
  EXPECT_THAT(
      records,
      ElementsAre(
          Bytes{}.words({ids.id, ids.parentID, 2, 4, 12}).chars("tcp-port").fill(4).u32(port)));
}

TEST_F(Store, DumpsWholeLinesAndNoSecrets) {
  std::string text = "http.server.sadmin-passwd=secret\n";
  // The parentheses matter: they make the right side a string first, where a char plus a literal
  // would be pointer arithmetic. Each line has 1 + 1 + 999 + 1 = 1002 bytes, and all 26 together
  // come to 26052.
  for (char name = 'a'; name <= 'z'; ++name) text += name + ("=" + std::string(999, name) + "\n");
  start(text);
  const Owned<char> dump{CfgGetParams()};
  ASSERT_NE(dump, nullptr);
  const std::string lines = dump.get();
  EXPECT_THAT(lines, HasSubstr("\nv2k.server.tcp-port=524\n"));
  EXPECT_THAT(lines, HasSubstr("\nv2k.server.vardir=/var/opt/zelvor/Velmora/data\n"));
  for (const char* hidden : {"secret", "kpa", "fips_velm"})
    EXPECT_THAT(lines, Not(HasSubstr(hidden)));
  // Another line needs 1002 bytes plus the terminator, 1003 in all. A dump above this bound had no
  // room for one more, so it ended only when it had to.
  EXPECT_GT(lines.size(), CFG_DUMP_SIZE - 1003);
  // The second to last character names the letter of the last line, which must be there with all
  // 999 of them.
  EXPECT_THAT(lines, EndsWith("=" + std::string(999, lines[lines.size() - 2]) + "\n"));
}

TEST_F(Store, LeavesNoPasswordInFreedMemory) {
  constexpr char kPassword[] = "http.server.sadmin-passwd";
  // Set up before the password is first loaded, and read only after the exit has released the
  // store's memory.
  const FreedBlockSearch search{"Rosebud-7"};
  start("# kept\nhttp.server.sadmin-passwd = Rosebud-7\n");
  ASSERT_EQ(writeNumber(kPort, 600), 0);
  // The new password differs from the searched one in its last character, so it can't be mistaken
  // for the old one.
  ASSERT_EQ(writeText(kPassword, "Rosebud-8"), 0);
  EXPECT_EQ(valueOf(kPassword), "Rosebud-8");
  CfgExit();
  EXPECT_EQ(search.found(), 0U);
}

TEST_F(Store, TwoProcessesLoseNoSetting) {
  constexpr int kRounds = 25;
  start("# shared\nfirst.last=0\nsecond.last=0\n");
  const auto writer = [](const std::string& name) {
    // Each round changes a line that exists and adds a new one, so a process that wrote back a
    // stale copy of the file would undo the other's work.
    for (int round = 1; round <= kRounds; ++round) {
      if (writeNumber(name + ".last", round) != 0) return 1;
      if (writeNumber(name + ".n" + std::to_string(round), round) != 0) return 1;
    }
    return 0;
  };
  ChildProcess first{[&] { return writer("first"); }};
  ChildProcess second{[&] { return writer("second"); }};
  ASSERT_EQ(first.wait(), 0);
  ASSERT_EQ(second.wait(), 0);

  const std::string text = file();
  EXPECT_THAT(text, testing::StartsWith("# shared\nfirst.last=25\nsecond.last=25\n"));
  // Three original lines and 25 new ones from each process make 53. The order of the new lines
  // depends on timing, so only their number is checked.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 2 * kRounds);
  EXPECT_EQ(ParseCfgFile(), 0);
}

TEST_F(Store, WritesAValueThatOnlyThisProcessStillHad) {
  start("v2k.server.tcp-port=600\n");
  edit("v2k.server.tcp-port=700\n");
  // 600 is what this process still holds, but the file says 700, so the write has to be judged
  // against the file.
  ASSERT_EQ(writeNumber(kPort, 600), 0);
  EXPECT_EQ(file(), "v2k.server.tcp-port=600\n");
}

TEST_F(Store, WaitsForTheLockAndFollowsAFileThatWasReplacedMeanwhile) {
  start("old=1\n");
  FileDescriptor reader{open(path_.c_str(), O_RDONLY)};
  // The start and length stay 0, which covers the whole file. Record locks belong to a process and
  // are not inherited by the child. Closing any descriptor of this file in the parent drops the
  // lock, so don't call file() before the reset below.
  const struct flock whole { .l_type = F_RDLCK };
  ASSERT_EQ(fcntl(reader.get(), F_SETLK, &whole), 0);
  ChildProcess writer{[] { return writeNumber(kPort, 600); }};
  // /proc/locks marks a waiting request with "->", which shows that the writer is blocked and not
  // merely slow to start.
  const auto waiting = testing::ContainsRegex("-> POSIX .* WRITE +" + std::to_string(writer.id()));
  ASSERT_TRUE(eventually([&] { return testing::Value(readFile("/proc/locks"), waiting); }));

  // The writer is waiting on the old file, which now has no name. Once it gets the lock, it has to
  // notice this and turn to the new file, or its change would be lost.
  std::filesystem::rename(folder_.write("edited", "new=1\n"), path_);
  reader.reset();
  EXPECT_EQ(writer.wait(), 0);
  EXPECT_EQ(file(), "new=1\nv2k.server.tcp-port=600\n");
}

TEST_F(Store, ChangesNothingOnAFullOrReadOnlyDisk) {
  VTX_REQUIRE_NAMESPACE();
  const char* disk = folder_.path().c_str();
  // Mounted before the file is written, so that the file lies on a disk of a single block.
  ASSERT_EQ(mount("tmpfs", disk, "tmpfs", 0, "nr_blocks=1"), 0);
  std::string original = "v2k.base.tree-name=T\n";
  // Empty lines fill the page up to its last 10 bytes. Replacing "T" with 100 characters needs 99
  // more, which don't fit.
  original.append(getpagesize() - original.size() - 10, '\n');
  start(original);

  EXPECT_EQ(writeText(kTree, std::string(100, 'x')), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(mount(nullptr, disk, nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(writeText(kTree, "U"), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(CfgDeleteKey(kTree), OVP_ERR_SYSTEM_FAILURE);
  EXPECT_EQ(file(), original);
  // The failed writes must leave the value in memory as it was, not just the file.
  EXPECT_EQ(valueOf(kTree), "T");
  umount(disk);
}

TEST_F(Store, SurvivesEveryFailedAllocation) {
  const std::string original = "# note\nv2k.server.tcp-port=600\nother.key=1\n";
  edit(original);
  const ptrdiff_t before = liveBlocks();
  // Each round lets one more allocation succeed before one fails, until a run gets through without
  // meeting the failure.
  for (size_t successes = 0;; ++successes) {
    int32_t result = 0;
    {
      const FailingAllocation failure{successes};
      result = CfgInit(nullptr, true);
      if (result == 0) result = writeText("new.key", "x");
      // The inner block ends before the checks, so they can allocate again. On leaving the loop
      // the store is still running, with the new key written.
      if (!failure.happened()) break;
    }
    ASSERT_EQ(result, OVP_ERR_NO_MEMORY) << successes;
    ASSERT_EQ(file(), original);
    // Depending on where the allocation failed, the store isn't running or the key is missing;
    // both begin with "error".
    ASSERT_THAT(valueOf("new.key"), testing::StartsWith("error"));
    CfgExit();
    ASSERT_EQ(liveBlocks(), before);
  }
  EXPECT_EQ(file(), original + "new.key=x\n");
}

}  // namespace
}  // namespace vtx::test
