// Proving an identity to the server of a context's connection, by whichever method applies.
#pragma once

#include "dclient/auth/identity_connection.h"

VTX_API decltype(DDCAuthenticateConnection) DCAuthenticateConnection;
VTX_API decltype(DDCAuthenticateConnectionWithKey) DCAuthenticateConnectionWithKey;
VTX_API decltype(DDCEnsureRCTConfidentiality) DCEnsureRCTConfidentiality;
