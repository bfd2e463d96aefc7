/* libvtxsdk, the client library of the VTX directory service. This header includes all others. */
#pragma once

#include "vtx/address.h"
#include "vtx/ber.h"
#include "vtx/certificates.h"
#include "vtx/config.h"
#include "vtx/crypto.h"
#include "vtx/errors.h"
#include "vtx/memory.h"
#include "vtx/module.h"
#include "vtx/names.h"
#include "vtx/oxk.h"
#include "vtx/rct_module.h"
#include "vtx/resolve.h"
#include "vtx/resolve_flags.h"
#include "vtx/security.h"
#include "vtx/types.h"
