/* Starting and stopping the library. Any thread may do either. */
#pragma once

#include "vtx/module.h"

/* Starts the library, or counts one more user of it. Match each call that returns 0 with DDSExit.
 * `module` stands for the caller; see OVP_ModGetHandle. Only the directory server passes NULL,
 * which asks for its own password manager.
 *
 * The first start reads vtx.conf (or the file that VTX_CONF names) and the DCLIENTDEBUG variables,
 * sets the process's locale from the environment, starts one thread, takes the host's own server
 * as the default address, and ignores SIGPIPE unless the process handles it. After an error, such
 * as a run-time module that cannot be loaded, nothing is left started. */
VTX_API int32_t DDSInit(OVP_ModHandle_t* module);

/* Counts one user less. The last one stops the library and frees all contexts, connections and
 * identities; no other thread may be in the library then. Contexts still open are freed after one
 * pause of 100 ms, however many there are, and each is traced under RSLV. Without a start it does
 * nothing. */
VTX_API void DDSExit(void);
