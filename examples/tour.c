/* A tour of libvtxsdk. scripts/demo runs it against a small directory of three servers.
 *
 * The program knows no server's address. The library takes the first from vtx.conf, and learns the
 * others from referrals. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <vtx/vtx.h>

/* A new context takes names in the slash notation, as text in the process's locale. */
static const char kTree[] = "\\ACME";
static const char kDepartment[] = "\\ACME\\O=Sales";
static const char kUser[] = "\\ACME\\O=Sales\\OU=East\\CN=Eve";
static const char kNewUser[] = "\\ACME\\O=Sales\\CN=Cid";
static const char kAdministrator[] = "\\ACME\\CN=Admin";

/* A real program asks its user. */
static const char kPassword[] = "eve-secret";

enum { kRoomPerValue = 4096 };

/* The scope under which these servers search an entry and everything below it. */
enum { kSubtree = 2 };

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

static int32_t printValue(ContextHandle context, const DCVALUE* value, void* user) {
  (void)context;
  (void)user;
  printf("  %s: ", (const char*)value->attribute);
  if (value->value == NULL) {
    printf("(empty)\n");
  } else if (value->syntax == SYNTAX_STRING_2 || value->syntax == SYNTAX_CLASS_NAME) {
    printf("%s\n", (const char*)value->value);
  } else if (value->syntax == SYNTAX_NUMBER_1) {
    printf("%" PRIu32 "\n", *(const uint32_t*)value->value);
  } else {
    printf("(%" PRIu32 " bytes)\n", value->length);
  }
  return 0;
}

/* Results come either to a callback, one by one... */
static int32_t readUser(ContextHandle context) {
  printf("Attributes of %s\n", kUser);
  TRY(DDCResolveName(context, RESOLVE_READABLE, kUser));
  return DDCReadToCB(context, NULL, INFO_VALUES, kRoomPerValue, printValue, NULL);
}

/* ...or into a buffer, which is filled again until none are left. */
static int32_t listDepartment(ContextHandle context) {
  struct {
    const char* className; /* ENTRY_CLASS_1 */
    const char* rdn;       /* ENTRY_RDN */
  } entries[64];
  uint32_t count;
  printf("Entries below %s\n", kDepartment);
  TRY(DDCResolveName(context, RESOLVE_READABLE, kDepartment));
  do {
    TRY(DDCListToBuffer(context, NULL, ENTRY_CLASS_1 | ENTRY_RDN, sizeof entries, entries, &count));
    for (uint32_t i = 0; i < count; ++i)
      printf("  %s (%s)\n", entries[i].rdn, entries[i].className);
  } while (count > 0);
  return 0;
}

static int32_t printName(ContextHandle context, const void* entry, void* user) {
  (void)context;
  (void)user;
  printf("  %s\n", *(const char* const*)entry); /* ENTRY_DN */
  return 0;
}

/* A search follows the servers' referrals into every partition within its scope. */
static int32_t searchTree(ContextHandle context) {
  const DCVALUE hasTitle = {.type = ITEM_ATTRIBUTE, .attribute = "Title"};
  const DCSearchExp expression = {SEARCH_ITEM, &hasTitle};
  DCSearchFilter filter = {
      .scope = kSubtree, .mask = ENTRY_DN, .infoType = INFO_VALUES, .expression = &expression};
  printf("Entries with a title in %s\n", kTree);
  TRY(DDCResolveName(context, RESOLVE_READABLE, kTree));
  return DDCSearchToCB(context, &filter, kRoomPerValue, printName, NULL, NULL, NULL);
}

static int32_t logIn(ContextHandle context) {
  char name[VTX_LOCAL_DN_SIZE];
  TRY(DDCResolveName(context, RESOLVE_WRITABLE, kUser));
  TRY(DDCLogin(context, kPassword));
  TRY(DDCGetContextIdentityName(context, name));
  printf("Logged in as %s\n", name);
  return showServer(context);
}

/* The identity proves itself to every further server, without the password. */
static int32_t authenticateElsewhere(ContextHandle context) {
  TRY(DDCResolveName(context, RESOLVE_READABLE, kAdministrator));
  TRY(DDCAuthenticateConnection(context));
  printf("Authenticated in the background\n");
  return showServer(context);
}

/* An entry is created below the current one. */
static int32_t createUser(ContextHandle context) {
  const DCVALUE values[] = {
      {.attribute = "Object Class", .syntax = SYNTAX_CLASS_NAME, .value = "User"},
      {.attribute = "Surname", .syntax = SYNTAX_STRING_2, .value = "Cooper"},
      {.attribute = "Title", .syntax = SYNTAX_STRING_2, .value = "Trainee"},
  };
  TRY(DDCResolveName(context, RESOLVE_WRITABLE, kDepartment));
  TRY(DDCCreateEntry(context, "CN=Cid", sizeof values / sizeof *values, values));
  printf("Created %s\n", kNewUser);
  return 0;
}

static int32_t promoteUser(ContextHandle context) {
  const DCVALUE changes[] = {
      {.type = CHANGE_CLEAR_ATTRIBUTE, .attribute = "Title"},
      {.type = CHANGE_ADD_VALUE, .attribute = "Title", .syntax = SYNTAX_STRING_2, .value = "Agent"},
  };
  TRY(DDCResolveName(context, RESOLVE_WRITABLE, kNewUser));
  TRY(DDCModifyEntry(context, sizeof changes / sizeof *changes, changes));
  printf("Changed %s\n", kNewUser);

  const void* const attributes[] = {"Title", NULL};
  const DCReadFilter filter = {.attributes = attributes};
  return DDCReadToCB(context, &filter, INFO_VALUES, kRoomPerValue, printValue, NULL);
}

static int32_t removeUser(ContextHandle context) {
  TRY(DDCResolveName(context, RESOLVE_WRITABLE, kNewUser));
  TRY(DDCRemoveEntry(context));
  printf("Removed %s\n", kNewUser);
  return 0;
}

static int32_t takeSteps(ContextHandle context) {
  TRY(connectToDefaultServer(context));
  TRY(ping(context));
  TRY(resolveUser(context));
  TRY(logIn(context));
  TRY(authenticateElsewhere(context));
  TRY(readUser(context));
  TRY(listDepartment(context));
  TRY(searchTree(context));
  TRY(createUser(context));
  TRY(promoteUser(context));
  TRY(removeUser(context));
  return DDCLogout(context);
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
