#include "comm/comm.h"

#include <array>

#include "comm/connection/engine.h"
#include "comm/identity/common_state.h"
#include "dsutil/component.h"

namespace vtx {
namespace {

// Every exit is harmless without its start.
constexpr std::array kComponents{
    Component{NCCommonInit, NCCommonExit},
    Component{_NCInit, _NCExit},
};

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCInit(OVP_ModHandle_t* module) { return startComponents(kComponents, module); }

void NCExit() { stopComponents(kComponents); }
