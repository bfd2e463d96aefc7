// Reading a server's configuration over the network, through its CONFIG_INFO extension.
#pragma once

#include "vtx/types.h"

enum : uint8_t { SERVER_PARAM_VAR_FOLDER = 0 };

// Gives the value as terminated text; OVP_ERR_INSUFFICIENT_BUFFER unless the reply is shorter than
// `size`.
VTX_API int32_t WRQExGetCfgParam(ContextHandle context, uint8_t index, char* value, uint32_t size);

// The same on a context of its own, connected as by ConnectToPreferredServer. It starts the library
// for the time if need be.
VTX_API int32_t GetServerParam(const char* host, uint8_t index, char* value, uint32_t size);
