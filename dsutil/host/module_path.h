#pragma once

#include <array>
#include <climits>

#include "platform/ovp/modules.h"

namespace vtx {

// The file of a module, for a trace line.
class ModulePath {
 public:
  explicit ModulePath(const OVP_ModHandle_t* module)
      : known_(OVP_ModGetFullPath(module, path_.data(), path_.size()) == 0) {}

  bool known() const { return known_; }
  const char* text() const { return known_ ? path_.data() : "unknown module"; }

 private:
  std::array<char, PATH_MAX> path_;
  bool known_;
};

}  // namespace vtx
