#pragma once

#include "dclient/core/context/pending.h"
#include "vtx/streams.h"

VTX_API decltype(DDCOpenStream) DCOpenStream;
VTX_API decltype(DDCReadStream) DCReadStream;
VTX_API decltype(DDCWriteStream) DCWriteStream;

// The two forms that DCOpenStream tries in turn. They give a stream of the verb kind and one of the
// file kind.
VTX_API decltype(DDCOpenStream) DCOpenStreamV1;
VTX_API decltype(DDCOpenStream) DCOpenStreamV0;
