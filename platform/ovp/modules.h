// Starting the system layer, and loading modules by name.
//
// A module handle may be any value that a caller made up, such as a process id. The layer looks a
// handle up before it uses it and answers OVP_ERR_INVALID_HANDLE for one that is not its own.
#pragma once

#include <cstddef>

#include "platform/ovp/errors.h"
#include "vtx/module.h"

// Counted start and stop. The layer needs no set-up, so its other calls work without them.
int32_t OVP_Startup(const OVP_ModHandle_t* module);
// OVP_ERR_INVALID_REQUEST when there is no start to undo.
int32_t OVP_Cleanup();

// The process id in the shape of a module handle, for callers that belong to no module.
OVP_ModHandle_t* OVP_ProcessHandle();

// Loads "name" as libname.so, and a name that contains ".so" as it stands: from vtx-modules/ beside
// this library, else through the system's loader, and never from the working directory. Loads are
// counted. Gives OVP_ERR_NOT_FOUND when nothing of that name can be loaded, as OVP_ModGetHandle
// does while nothing is, and OVP_ERR_LOAD_FAILED for a broken file in vtx-modules/.
int32_t OVP_ModLoad(const char* name, OVP_ModHandle_t** module);
int32_t OVP_ModUnload(OVP_ModHandle_t* module);

// Finds a function or variable; OVP_ERR_NOT_FOUND when the module has none of that name. Each
// resolved symbol keeps its module loaded until it is given back.
int32_t OVP_ModResolveSym(OVP_ModHandle_t* module, const char* name, void** symbol);
int32_t OVP_ModUnResolveSym(OVP_ModHandle_t* module);

// The same into a typed pointer.
template <class T>
int32_t OVP_ModResolveSym(OVP_ModHandle_t* module, const char* name, T** symbol) {
  void* address = nullptr;
  const int32_t error = OVP_ModResolveSym(module, name, &address);
  *symbol = reinterpret_cast<T*>(address);
  return error;
}

// The path of the module's file.
int32_t OVP_ModGetFullPath(const OVP_ModHandle_t* module, char* path, size_t size);
