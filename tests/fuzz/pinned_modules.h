// The run-time modules, kept loaded for the life of the target.
#pragma once

#include <dlfcn.h>

#include <filesystem>

namespace vtx::fuzz {

// The library unloads some modules that it has tried. The fuzzer keeps counters in every module
// that it has seen loaded, and would write to the unmapped ones. Call before the library starts.
inline void pinModules() {
  for (const auto& file : std::filesystem::directory_iterator{VTX_MODULE_DIRECTORY})
    dlopen(file.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
}

}  // namespace vtx::fuzz
