#include "dsutil/dsutil.h"

#include "dsutil/component.h"
#include "dsutil/memory/heap.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/text/local_code_set.h"
#include "dsutil/time/clock.h"
#include "dsutil/trace/trace_settings.h"

using namespace vtx;

namespace {

constexpr Component kUTLoadTable[] = {
    {DBInit, DBExit}, {DMInit, DMExit}, {UCInit, UCExit}, {TMInit, TMExit}, {SYInit, SYExit},
};

}  // namespace

int32_t DSUtilInit(OVP_ModHandle_t* module) { return startComponents(kUTLoadTable, module); }

void DSUtilExit() { stopComponents(kUTLoadTable); }
