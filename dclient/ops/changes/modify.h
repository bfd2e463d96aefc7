#pragma once

#include "vtx/changes.h"

VTX_API decltype(DDCModifyEntry) DCModifyEntry;
