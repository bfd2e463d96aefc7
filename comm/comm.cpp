#include "comm/comm.h"

#include <array>

#include "comm/connection/start.h"
#include "comm/discovery/default_addresses.h"
#include "comm/discovery/dns/request.h"
#include "comm/discovery/rnr.h"
#include "comm/identity/common_state.h"
#include "dsutil/component.h"

namespace vtx {
namespace {

// Every exit is harmless without its start.
constexpr std::array kComponents{
    Component{NCCommonInit, NCCommonExit},
    Component{NCAdvertisingInit, NCAdvertisingExit},
    Component{_NCInit, _NCExit},
    Component{[](OVP_ModHandle_t*) { return NSRNRInit(0); }, NSRNRExit},
    Component{[](OVP_ModHandle_t*) { return DNSClientInit(); }, DNSClientExit},
};

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t NCInit(OVP_ModHandle_t* module) { return startComponents(kComponents, module); }

void NCExit() { stopComponents(kComponents); }
