// Which file the store uses.
#include <sys/stat.h>

#include <cstdlib>

#include "config/installation.h"
#include "config/parameter_tables.h"
#include "config/store/config_file.h"
#include "config/store/store_state.h"
#include "vtx/config.h"

using namespace vtx;

void SetConfigFile(const char* path) {
  const Lock lock{theStore.lock};
  if (path != nullptr) joinText(theStore.namedPath, {path});
}

const char* GetConfigFile() {
  const Lock lock{theStore.lock};
  return theStore.namedPath[0] != '\0' ? theStore.namedPath.data() : nullptr;
}

void CfgSetFilePaths() {
  const Lock lock{theStore.lock};
  if (GetConfigFile() == nullptr) SetConfigFile(std::getenv("VTX_CONF"));
  if (GetConfigFile() == nullptr)
    joinText(theStore.namedPath, {kStandardConfigFolder, "/vtx.conf"});
  theStore.path = theStore.namedPath;
  fillFolderDefaults();
}

const char* GetCfgFile() { return theStore.path.data(); }

int32_t GetParamIsModified(time_t since) {
  const Lock lock{theStore.lock};
  struct stat status {};
  return stat(theStore.namedPath.data(), &status) != 0 || status.st_mtime > since;
}
