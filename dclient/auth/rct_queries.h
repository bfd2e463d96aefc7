// What the RCT modules know about a context's server.
#pragma once

#include "vtx/login.h"

VTX_API decltype(DDCGetOXKClientAPI) DCGetOXKClientAPI;

// The mechanisms that the server offers, and freeing their list.
VTX_API int32_t DCOXKRetrieveOXKMechList(ContextHandle context,
                                         IOXKClientAPI::string_list** mechanisms);
VTX_API void DCOXKFreeOXKMechList(IOXKClientAPI::string_list* mechanisms);

// Whether the server is a CA of the RCT protocol. An error leaves `*isCA` alone.
VTX_API int32_t DCOXKisServerOXKCA(ContextHandle context, uint8_t* isCA);
