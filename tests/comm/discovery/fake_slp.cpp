/*
 * Loads one of two builds of a private SLP library by path and points its exported `slpNetwork` at
 * this object, so library calls work on the test's own maps. The destructor clears that pointer,
 * and SLPOpen then fails. Functions are looked up by name when called, so the tests need not link
 * against the library.
 */
#include "tests/comm/discovery/fake_slp.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string_view>

namespace vtx::test {
namespace {

constexpr std::string_view kUpperDigits = "0123456789ABCDEF";
constexpr std::string_view kReserved = "(),\\!<=>~\x7f";

// As "\2C", what RFC 2608 reserves in an attribute value.
std::string escaped(std::string_view name) {
  std::string text;
  for (const char character : name) {
    // Unsigned, so that a byte such as 0xE9 counts as 233 and is kept, not taken for a control
    // character.
    const auto code = static_cast<unsigned char>(character);
    if (code >= ' ' && kReserved.find(character) == std::string_view::npos) {
      text += character;
    } else {
      // ',' is 44, so 44 / 16 = 2 and 44 % 16 = 12 give "\2C".
      text += {'\\', kUpperDigits[code / 16], kUpperDigits[code % 16]};
    }
  }
  return text;
}

template <class Call>
Call entry(void* library, const char* name) {
  return reinterpret_cast<Call>(dlsym(library, name));
}

int noteUrl(void* /*handle*/, const char* url, unsigned short /*seconds*/, int error, void* urls) {
  // The closing call has a null URL and a nonzero error, so the check also keeps null out of the
  // string.
  if (error == 0) static_cast<std::vector<std::string>*>(urls)->push_back(url);
  // A zero here would end the search after its first URL.
  return 1;
}

}  // namespace

FakeSlp::FakeSlp(Build build) {
  const std::string folder = build == Build::Complete ? "/complete" : "/incomplete";
  library_ = dlopen((VTX_FAKE_SLP + folder + "/libslp.so.1").c_str(), RTLD_NOW);
  if (library_ == nullptr) throw std::runtime_error{dlerror()};
  network_ = static_cast<SlpNetwork**>(dlsym(library_, "slpNetwork"));
  *network_ = this;
}

// The library stays loaded, so the pointer into it can still be written here.
FakeSlp::~FakeSlp() { *network_ = nullptr; }

void FakeSlp::addServer(const std::string& name, const std::string& addresses,
                        const std::string& type) {
  services["service:" + type + ":///" + name] =
      "(svcname-ws=" + escaped(name) + "),(svcaddr-ws=" + addresses + "),(host-ws=0)";
}

std::vector<std::string> FakeSlp::findByName(const std::string& name, const std::string& type) {
  using UrlCallback = int (*)(void*, const char*, unsigned short, int, void*);
  void* handle = nullptr;
  if (entry<int (*)(const char*, int, void**)>(library_, "SLPOpen")("en", 0, &handle) != 0)
    return {};
  std::vector<std::string> urls;
  const std::string filter = "(svcname-ws=" + escaped(name) + ")";
  entry<int (*)(void*, const char*, const char*, const char*, UrlCallback, void*)>(
      library_, "SLPFindSrvs")(handle, ("service:" + type).c_str(), "default", filter.c_str(),
                               noteUrl, &urls);
  entry<void (*)(void*)>(library_, "SLPClose")(handle);
  calls.pop_back();  // the search is no call of the library's
  return urls;
}

std::string slpTcp(uint8_t host) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  // The address comes before the port: host 18 gives "0a000012", then "020c" for 524.
  return std::string{"2-1-6-0a0000"} + kDigits[host / 16] + kDigits[host % 16] +
         "020c000000000000000000";
}

}  // namespace vtx::test
