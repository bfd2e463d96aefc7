// The password manager that ships with the library. It manages nothing and says so, which leaves
// passwords to the directory's own verbs.
#include "vtx/password_modules.h"

bool KTV_Declines() { return true; }
