#include "platform/ovp/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

struct OVP_ModHandle_t {
  static constexpr size_t kNameSize = 64;

  std::array<char, kNameSize> name;
  void* library;  // the loader's handle; null while the record is free
  uint32_t uses;  // loads and resolved symbols
};

namespace {

using Path = std::array<char, PATH_MAX>;

// Where a system has a library under another name than the one we ask for.
struct Alias {
  std::string_view name;
  const char* file;
};
constexpr Alias kAliases[] = {{"libgssapi.so", "libgssapi_krb5.so.2"}};

std::atomic<uint32_t> starts;

constexpr size_t kMostModules = 32;

// Guards the records. The loader is called without it, since a module's constructors and
// destructors may call back into this layer.
constinit std::mutex tableLock;
std::array<OVP_ModHandle_t, kMostModules> loaded;
OVP_ModHandle_t ownModule;

// The file that this code was loaded from. It is worked out at load time, while a relative path
// still means what it meant to the loader.
Path ownPath;

__attribute__((constructor)) void findOwnPath() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(&ownPath, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return;
  const bool isProgram = map->l_name[0] == '\0';
  if (realpath(isProgram ? "/proc/self/exe" : map->l_name, ownPath.data()) == nullptr)
    ownPath[0] = '\0';
}

template <class Predicate>
OVP_ModHandle_t* findRecord(Predicate matches) {
  auto* record = std::find_if(loaded.begin(), loaded.end(), matches);
  return record == loaded.end() ? nullptr : record;
}

OVP_ModHandle_t* findByName(std::string_view name) {
  return findRecord(
      [&](const auto& record) { return record.library && name == record.name.data(); });
}

OVP_ModHandle_t* findByHandle(const OVP_ModHandle_t* module) {
  return findRecord([&](const auto& record) { return record.library && &record == module; });
}

void* openLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

int32_t openByName(const char* name, void** library) {
  std::array<char, 2 * sizeof ownModule.name> file;
  std::snprintf(file.data(), file.size(), std::strstr(name, ".so") ? "%s" : "lib%s.so", name);

  if (const char* slash = std::strrchr(ownPath.data(), '/')) {
    std::array<char, sizeof ownPath + sizeof "/vtx-modules/" + sizeof file> path;
    std::snprintf(path.data(), path.size(), "%.*s/vtx-modules/%s",
                  static_cast<int>(slash - ownPath.data()), ownPath.data(), file.data());
    if (access(path.data(), F_OK) == 0) {
      *library = openLibrary(path.data());
      return *library != nullptr ? 0 : OVP_ERR_LOAD_FAILED;
    }
  }

  *library = openLibrary(file.data());
  for (const Alias& alias : kAliases) {
    if (*library == nullptr && alias.name == name) *library = openLibrary(alias.file);
  }
  return *library != nullptr ? 0 : OVP_ERR_NOT_FOUND;
}

// Counts one use of the named module. `library` becomes null if its record took it over.
OVP_ModHandle_t* recordLoad(std::string_view name, void*& library) {
  const std::lock_guard lock{tableLock};
  OVP_ModHandle_t* record = findByName(name);
  if (record == nullptr) {
    record = findRecord([](const auto& candidate) { return candidate.library == nullptr; });
    if (record == nullptr) return nullptr;
    *record = {.library = std::exchange(library, nullptr)};
    name.copy(record->name.data(), name.size());
  }
  ++record->uses;
  return record;
}

// Counts one more use of a module and gives its library; null for a foreign handle.
void* addUse(const OVP_ModHandle_t* module) {
  const std::lock_guard lock{tableLock};
  OVP_ModHandle_t* record = findByHandle(module);
  if (record == nullptr) return nullptr;
  ++record->uses;
  return record->library;
}

int32_t dropUse(const OVP_ModHandle_t* module) {
  std::unique_lock lock{tableLock};
  OVP_ModHandle_t* record = findByHandle(module);
  if (record == nullptr) return OVP_ERR_INVALID_HANDLE;
  if (--record->uses == 0) {
    void* library = std::exchange(record->library, nullptr);
    lock.unlock();
    dlclose(library);
  }
  return 0;
}

int32_t copyPath(std::string_view source, char* path, size_t size) {
  if (source.empty()) return OVP_ERR_NOT_FOUND;
  if (source.size() >= size) return OVP_ERR_INSUFFICIENT_BUFFER;
  path[source.copy(path, size)] = '\0';
  return 0;
}

}  // namespace

int32_t OVP_Startup(const OVP_ModHandle_t* /*module*/) {
  ++starts;
  return 0;
}

int32_t OVP_Cleanup() {
  uint32_t count = starts;
  while (count > 0 && !starts.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? 0 : OVP_ERR_INVALID_REQUEST;
}

OVP_ModHandle_t* OVP_ProcessHandle() {
  return reinterpret_cast<OVP_ModHandle_t*>(static_cast<intptr_t>(getpid()));
}

int32_t OVP_ModGetHandle(const char* name, OVP_ModHandle_t** module) {
  if (module == nullptr) return OVP_ERR_INVALID_PARAMETER;
  const std::lock_guard lock{tableLock};
  *module = name == nullptr ? &ownModule : findByName(name);
  return *module != nullptr ? 0 : OVP_ERR_NOT_FOUND;
}

int32_t OVP_ModLoad(const char* name, OVP_ModHandle_t** module) {
  *module = nullptr;
  const std::string_view text = name != nullptr ? name : "";
  if (text.empty() || text.size() >= ownModule.name.size() || text.find('/') != text.npos) {
    return OVP_ERR_INVALID_PARAMETER;
  }

  void* library = nullptr;
  if (const int32_t error = openByName(name, &library); error != 0) return error;
  *module = recordLoad(text, library);
  if (library != nullptr) dlclose(library);
  return *module != nullptr ? 0 : OVP_ERR_NO_MEMORY;
}

int32_t OVP_ModUnload(OVP_ModHandle_t* module) { return dropUse(module); }

int32_t OVP_ModResolveSym(OVP_ModHandle_t* module, const char* name, void** symbol) {
  *symbol = nullptr;
  void* library = addUse(module);
  if (library == nullptr) return OVP_ERR_INVALID_HANDLE;
  *symbol = dlsym(library, name);
  if (*symbol != nullptr) return 0;
  dropUse(module);
  return OVP_ERR_NOT_FOUND;
}

int32_t OVP_ModUnResolveSym(OVP_ModHandle_t* module) { return dropUse(module); }

int32_t OVP_ModGetFullPath(const OVP_ModHandle_t* module, char* path, size_t size) {
  if (module == &ownModule) return copyPath(ownPath.data(), path, size);

  void* library = addUse(module);
  if (library == nullptr) return OVP_ERR_INVALID_HANDLE;
  link_map* map = nullptr;
  const int32_t error = dlinfo(library, RTLD_DI_LINKMAP, &map) == 0
                            ? copyPath(map->l_name, path, size)
                            : OVP_ERR_SYSTEM_FAILURE;
  dropUse(module);
  return error;
}
