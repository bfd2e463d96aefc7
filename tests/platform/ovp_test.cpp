/*
 * Checks how modules are found by name, how long they stay loaded, and how the text of an address
 * is parsed. The module tests load the sample module from the vtx-modules folder; its load and a
 * symbol resolved in it each hold it until they are released. The address test prints every
 * address it parsed and compares the text.
 */
#include <unistd.h>

#include <climits>
#include <filesystem>

#include <gmock/gmock.h>

#include "platform/ovp/addresses.h"
#include "platform/ovp/modules.h"
#include "tests/support/temp_dir.h"

namespace vtx::test {
namespace {

std::string pathOf(const OVP_ModHandle_t* module) {
  char path[PATH_MAX] = "";
  EXPECT_EQ(OVP_ModGetFullPath(module, path, sizeof path), 0);
  return path;
}

TEST(Modules, LoadFromBesideTheLibraryAndStayWhileInUse) {
  OVP_ModHandle_t* module = nullptr;
  ASSERT_EQ(OVP_ModLoad("sample", &module), 0);
  EXPECT_THAT(pathOf(module), testing::EndsWith("/vtx-modules/libsample.so"));

  int32_t (*answer)() = nullptr;
  EXPECT_EQ(OVP_ModResolveSym(module, "missing", &answer), OVP_ERR_NOT_FOUND);
  ASSERT_EQ(OVP_ModResolveSym(module, "sampleAnswer", &answer), 0);
  // This ends the hold of the load. The resolved symbol still has its own, which is why the
  // function may be called on the next line.
  ASSERT_EQ(OVP_ModUnload(module), 0);
  EXPECT_EQ(answer(), 42);

  OVP_ModHandle_t* found = nullptr;
  EXPECT_EQ(OVP_ModGetHandle("sample", &found), 0);
  EXPECT_EQ(found, module);
  // One release is enough to unload the module: neither the failed lookup nor OVP_ModGetHandle has
  // added a hold.
  ASSERT_EQ(OVP_ModUnResolveSym(module), 0);
  EXPECT_EQ(OVP_ModGetHandle("sample", &found), OVP_ERR_NOT_FOUND);
}

TEST(Modules, NeverComeFromTheWorkingDirectory) {
  OVP_ModHandle_t* module = nullptr;
  ASSERT_EQ(OVP_ModLoad("sample", &module), 0);
  const TempDir folder;
  std::filesystem::create_directory(folder / "vtx-modules");
  // The name "planted" stands for libplanted.so, so a search of the working directory or of its
  // vtx-modules folder would find a module that loads.
  for (const char* name : {"libplanted.so", "vtx-modules/libplanted.so"}) {
    std::filesystem::copy_file(pathOf(module), folder / name);
  }
  OVP_ModUnload(module);

  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  EXPECT_EQ(OVP_ModLoad("planted", &module), OVP_ERR_NOT_FOUND);
  // A name with a path in it is refused as such, with another error than a module that is not
  // found.
  EXPECT_EQ(OVP_ModLoad("./libplanted.so", &module), OVP_ERR_INVALID_PARAMETER);
  // The working directory belongs to the whole process, so later tests must not be left in the
  // temporary folder.
  ASSERT_EQ(chdir("/"), 0);
}

TEST(Modules, HandlesThatCallersMadeUpAreNotFollowed) {
  char path[16];
  void* symbol = nullptr;
  EXPECT_EQ(OVP_ModGetFullPath(OVP_ProcessHandle(), path, sizeof path), OVP_ERR_INVALID_HANDLE);
  EXPECT_EQ(OVP_ModResolveSym(OVP_ProcessHandle(), "main", &symbol), OVP_ERR_INVALID_HANDLE);
  EXPECT_EQ(OVP_ModUnload(OVP_ProcessHandle()), OVP_ERR_INVALID_HANDLE);
}

TEST(Addresses, AreParsedWithTheirPorts) {
  // The colons of a bare IPv6 address belong to the address, so its port follows an @: "::1@7"
  // prints as "[::1]:7". Without a port the result is 0, and 65536 is one more than 16 bits hold.
  const std::pair<const char*, const char*> cases[] = {{"127.0.0.1", "127.0.0.1:0"},
                                                       {"127.0.0.1:524", "127.0.0.1:524"},
                                                       {"127.0.0.1@7", "127.0.0.1:7"},
                                                       {"::1", "[::1]:0"},
                                                       {"[::1]:524", "[::1]:524"},
                                                       {"::1@7", "[::1]:7"},
                                                       {"", nullptr},
                                                       {"[::1", nullptr},
                                                       {"[::1]524", nullptr},
                                                       {"127.0.0.1:65536", nullptr},
                                                       {"127.0.0.1:5x", nullptr}};
  for (const auto& [text, expected] : cases) {
    OVP_AddrBufList_t* list = nullptr;
    uint16_t port = 0;
    ASSERT_EQ(OVP_GetAddrBufList(text, &list, &port),
              expected != nullptr ? 0 : OVP_ERR_INVALID_PARAMETER)
        << text;
    if (expected == nullptr) continue;
    char printed[OVP_PRESENTATION_SIZE];
    ASSERT_EQ(OVP_SktNetToPresentation(&list->address, true, printed, sizeof printed), 0);
    EXPECT_STREQ(printed, expected);
    // The port is also returned by itself, in host byte order, and must equal the one within the
    // address.
    EXPECT_THAT(printed, testing::EndsWith(":" + std::to_string(port)));
    OVP_FreeAddrBufList(list);
  }
}

}  // namespace
}  // namespace vtx::test
