#pragma once

#include "tests/support/environment.h"

namespace vtx::test {

// Chooses the locale that the library adopts when it next starts: C.UTF-8, or one that the build
// made, which are C.ISO-8859-1, C.EUC-JP and C.SHIFT_JIS.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);

 private:
  ScopedVariable folder_;
  ScopedVariable name_;
};

}  // namespace vtx::test
