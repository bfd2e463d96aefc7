#pragma once

#include "vtx/backup.h"

VTX_API decltype(DDCRestoreEntry) DCRestoreEntry;
VTX_API decltype(DDCRestoreEntryWithPass) DCRestoreEntryWithPass;
