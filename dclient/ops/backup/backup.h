#pragma once

#include "vtx/backup.h"

VTX_API decltype(DDCBackupEntryToCB) DCBackupEntryToCB;
VTX_API decltype(DDCBackupEntryWithPassToCB) DCBackupEntryWithPassToCB;
