// The control channel: text commands to the server on this host, through a Unix socket in its var
// folder. With a `host` that is neither null nor empty, that server is asked for the folder.
#pragma once

#include "vtx/api.h"

// These give a connected socket, or a negative error: -errno, -1 for a folder whose name is too
// long, or that of asking the host. The client's own socket file stays until the next opening.
VTX_API int32_t v2k_channel_open();
VTX_API int32_t channel_open_with_host(const char* host);
VTX_API int32_t v2k_channel_close(int32_t socket);

// Send a command and read until the server hangs up or `size` - 1 bytes have come. The reply is
// terminated, and `replyLength` may be null. Any failure of the channel is -1; an error of asking
// the host is returned as it is.
VTX_API int32_t v2k_send_command(const char* command, char* reply, uint32_t size,
                                 uint32_t* replyLength);
VTX_API int32_t send_command_to_host(const char* command, char* reply, uint32_t size,
                                     uint32_t* replyLength, const char* host);

namespace vtx {

constexpr int32_t kChannelFailed = -1;

}  // namespace vtx
