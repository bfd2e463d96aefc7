#include "tests/support/locales.h"

namespace vtx::test {

ScopedLocale::ScopedLocale(const std::string& name)
    : folder_("LOCPATH", VTX_TEST_LOCALES), name_("LC_ALL", name) {}

}  // namespace vtx::test
