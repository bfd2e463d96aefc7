// A search across partitions, which follows the referrals of each.
#pragma once

#include "vtx/search.h"

VTX_API decltype(DDCSearchToCB) DCSearchToCB;
