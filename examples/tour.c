/* A tour of libvtxsdk. scripts/demo runs it against a small directory of three servers.
 *
 * The program knows no server's address. The library takes the first from vtx.conf, and learns the
 * others from referrals. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <vtx/vtx.h>

/* A new context takes names in the slash notation, as text in the process's locale. */
static const char kUser[] = "\\ACME\\O=Sales\\OU=East\\CN=Eve";

/* Unless `call` gives 0, reports its result and returns it. */
#define TRY(call)                                                         \
  do {                                                                    \
    const int32_t error = (call);                                         \
    if (error != 0) {                                                     \
      fprintf(stderr, "tour: error %" PRId32 " from %s\n", error, #call); \
      return error;                                                       \
    }                                                                     \
  } while (0)

static int32_t showServer(ContextHandle context) {
  char name[VTX_LOCAL_DN_SIZE];
  TRY(DDCGetServerName(context, name, 0, NULL, NULL));
  printf("  on server %s\n", name);
  return 0;
}

static int32_t connectToDefaultServer(ContextHandle context) {
  TransportType type;
  uint32_t length;
  uint8_t address[ADDRESS_SIZE_PORT_IPV6];
  TRY(DDCGetDefaultAddress(&type, sizeof address, &length, address));
  TRY(DDCConnectToAddress(context, 0, type, length, address));
  return 0;
}

static int32_t ping(ContextHandle context) {
  uint32_t build;
  char tree[VTX_MAX_TREE_NAME_LENGTH + 1];
  TRY(DDCPing(context, &build, NULL, tree, NULL, NULL));
  printf("Ping: tree %s, build %" PRIu32 "\n", tree, build);
  return showServer(context);
}

/* The first server does not hold the user, so the context ends up on another. */
static int32_t resolveUser(ContextHandle context) {
  TRY(DDCResolveName(context, RESOLVE_READABLE, kUser));
  printf("Resolved %s to entry %08" PRIX32 "\n", kUser, DDCContextEntryID(context));
  return showServer(context);
}

static int32_t takeSteps(ContextHandle context) {
  TRY(connectToDefaultServer(context));
  TRY(ping(context));
  TRY(resolveUser(context));
  return 0;
}

static int32_t takeTour(OVP_ModHandle_t* module) {
  ContextHandle context;
  TRY(DDCCreateContext(module, &context));
  const int32_t result = takeSteps(context);
  DDCFreeContext(context);
  return result;
}

static int32_t run(void) {
  OVP_ModHandle_t* module;
  TRY(OVP_ModGetHandle(NULL, &module));
  TRY(DDSInit(module));
  const int32_t result = takeTour(module);
  DDSExit();
  return result;
}

int main(void) { return run() == 0 ? EXIT_SUCCESS : EXIT_FAILURE; }
