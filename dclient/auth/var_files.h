// Whole files in the folder that v2k.server.vardir names. They hold keys, so only their owner can
// read them. Failures are mapped errno values, and are also told through the error log.
#pragma once

#include <climits>

#include "dsutil/memory/buffer.h"

// The caller frees `*data` with free(). A file that does not exist gives 0 and no data.
VTX_API int32_t ReadVarFile(const char* name, uint32_t* length, void** data);

// A reader sees the old file or the new one, never a part.
VTX_API int32_t WriteVarFile(const char* name, uint32_t length, const void* data);

namespace vtx {

[[nodiscard]] int32_t readVarFile(const char* name, Secret& contents);

// The next contents of a file, which wait beside it and are dropped unless they are committed.
class StagedVarFile {
 public:
  StagedVarFile() = default;
  StagedVarFile(const StagedVarFile&) = delete;
  StagedVarFile& operator=(const StagedVarFile&) = delete;
  ~StagedVarFile();

  // The contents are on the disk when this succeeds.
  [[nodiscard]] int32_t write(const char* name, ByteView contents);
  [[nodiscard]] int32_t commit();

  // Leaves contents that could not be committed where they are, and tells the administrator.
  void keep();

 private:
  std::array<char, PATH_MAX> path_{};
  std::array<char, PATH_MAX> stagedPath_{};
  bool staged_ = false;
};

}  // namespace vtx
