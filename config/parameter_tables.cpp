#include "config/parameter_tables.h"

#include <cstring>

#include "config/installation.h"
#include "config/parameters.h"
#include "dsutil/error.h"
#include "dsutil/output.h"
#include "dsutil/text/narrow_text.h"

TextParamRow parmTblstring[] = {
    {"v2k.vtx.server-name", CFG_TYPE_STRING, 0, "", "The directory server's name"},
    {"v2k.vtx.dibdir", CFG_TYPE_STRING, 0, "", "Database folder"},
    {"v2k.vtx.preferred-server", CFG_TYPE_STRING, 0, "", "Server address the client prefers"},
    {"v2k.base.tree-name", CFG_TYPE_STRING, 0, "", "Tree to use"},
    {"v2k.vtx.server-guid", CFG_TYPE_STRING, 0, "", "The server's globally unique identifier"},
    {"v2k.vtx.synchronization-restrictions", CFG_TYPE_STRING, 0, "off",
     "\"off\" allows synchronization with any server version; \"on\" with version numbers "
     "restricts it to those"},
    {"v2k.server.configdir", CFG_TYPE_STRING, 0, "", "Configuration folder"},
    {"v2k.server.vardir", CFG_TYPE_STRING, 0, "", "Variable-data folder of the server and tools"},
    {"v2k.server.libdir", CFG_TYPE_STRING, 0, "", "Library folder"},
    {"v2k.server.sid-caching", CFG_TYPE_STRING, 0, "no", "Session ID caching"},
    {"v2k.kpa.create-home", CFG_TYPE_STRING, 0, "no", "Create users' home folders"},
    {"v2k.kpa.enable-persistent-cache", CFG_TYPE_STRING, 0, "YES",
     "Keep a persistent cache of user and group profiles on the workstation"},
    {"v2k.kpa.persistent-cache-refresh-flag", CFG_TYPE_STRING, 0, "all",
     "Refresh all cached entries or only those accessed"},
    {"v2k.kpa.preferred-server", CFG_TYPE_STRING, 0, "", "Kept for older configurations"},
    {"v2k.kpa.schema", CFG_TYPE_STRING, 0, "rfc2307",
     "The account schema: the older one or that of RFC 2307"},
    {"v2k.server.interfaces", CFG_TYPE_STRING, 0, "@524",
     "Addresses and ports the server listens on, separated by commas"},
    {"http.server.interfaces", CFG_TYPE_STRING, 0, "@8028", "Addresses of the HTTP server"},
    {"https.server.interfaces", CFG_TYPE_STRING, 0, "@8030", "Addresses of the HTTPS server"},
    {"http.server.sadmin-passwd", CFG_TYPE_STRING, 0, "",
     "Password of the HTTP server's session administrator"},
    {"http.server.module-base", CFG_TYPE_STRING, 0, "/opt/zelvor/Velmora/lib/vtx-modules/vtx-http/",
     "Base folder of the HTTP server"},
    {"v2k.server.log-levels", CFG_TYPE_STRING, 0, "LogFatal", "Default level of error logging"},
    {"v2k.server.log-file", CFG_TYPE_STRING, 0, "/var/opt/zelvor/Velmora/log/vtxd.log",
     "Default error log file"},
    {"v2k.server.xdas-conf", CFG_TYPE_STRING, 0, "", "XDAS configuration file"},
    {"v2k.server.audit-conf", CFG_TYPE_STRING, 0, "", "Audit configuration file"},
    {"v2k.server.osgroup-name", CFG_TYPE_STRING, 0, "",
     "Operating-system group that owns the server's folders"},
};

const IntegerParamRow parmTblint[] = {
    {"v2k.server.tcp-port", CFG_TYPE_INTEGER, 1, 65535, 0, 524, "Server TCP port for WRQ requests"},
    {"v2k.server.udp-port", CFG_TYPE_INTEGER, 1, 65535, 0, 524, "Server UDP port for WRQ requests"},
    {"v2k.server.max-interfaces", CFG_TYPE_INTEGER, 1, 2048, 0, 128,
     "Interfaces the server listens on"},
    {"v2k.server.max-openfiles", CFG_TYPE_INTEGER, 64, 1000000, 0, 65536,
     "Files the server may open"},
    {"v2k.server.max-threads", CFG_TYPE_INTEGER, 32, 512, 0, 256, "Most threads of the server"},
    {"v2k.server.idle-threads", CFG_TYPE_INTEGER, 0, 512, 0, 8, "Most idle threads"},
    {"v2k.server.start-threads", CFG_TYPE_INTEGER, 0, 256, 0, 24, "Threads started at first"},
    {"v2k.kpa.keep-hot-count", CFG_TYPE_INTEGER, 1, 5000, 0, 100,
     "Entries kept by the account cache daemon"},
    {"v2k.kpa.positive-time-to-live", CFG_TYPE_INTEGER, 1, INT32_MAX, 0, 600,
     "Lifetime of cache entries, seconds"},
    {"v2k.kpa.suggested-size", CFG_TYPE_INTEGER, 1, 9973, 0, 211,
     "Hash buckets of the cache (a prime)"},
    {"v2k.kpa.num-threads", CFG_TYPE_INTEGER, 1, 25, 0, 5, "Worker threads of the cache daemon"},
    {"v2k.kpa.sso.csr-time-to-live", CFG_TYPE_INTEGER, 30, 1095, 0, 365,
     "Validity in days of the workstation certificate requested for single sign-on"},
    {"v2k.kpa.sso.max-threads", CFG_TYPE_INTEGER, 6, 32, 0, 10,
     "Threads of the single sign-on daemon"},
    {"v2k.kpa.sso.cache-hash-size", CFG_TYPE_INTEGER, 511, 1021, 0, 511,
     "Hash size of the single sign-on cache"},
    {"v2k.kpa.user-hash-size", CFG_TYPE_INTEGER, 1, 9973, 0, 211,
     "Hash size for users in the persistent cache"},
    {"v2k.kpa.group-hash-size", CFG_TYPE_INTEGER, 1, 9973, 0, 211,
     "Hash size for groups in the persistent cache"},
    {"v2k.kpa.persistent-cache-entries-aging-interval", CFG_TYPE_INTEGER, 1, INT32_MAX, 0, 7200,
     "Unused entries leave the persistent cache after this time"},
    {"v2k.kpa.persistent-cache-refresh-period", CFG_TYPE_INTEGER, 1, INT32_MAX, 0, 28800,
     "Refresh period of the persistent cache, seconds"},
    {"v2k.base.slp.max-wait", CFG_TYPE_INTEGER, 3, 100, 0, 30, "SLP time-out"},
    {"v2k.vtx.advertise-life-time", CFG_TYPE_INTEGER, 1, 65535, 0, 3600,
     "Period after which the server registers again with the directory agent"},
    {"v2k.server.signature-level", CFG_TYPE_INTEGER, 0, 3, 0, 1, "Level of message signing"},
    {"v2k.vtx.external-reference-life-span", CFG_TYPE_INTEGER, 1, 384, 0, 192,
     "Hours an unused external reference may exist"},
    {"v2k.vtx.inactivity-synchronization-interval", CFG_TYPE_INTEGER, 2, 1440, 0, 60,
     "Minutes of no change before a full replica synchronization"},
    {"v2k.vtx.janitor-interval", CFG_TYPE_INTEGER, 1, 10080, 0, 2, "Minutes between janitor runs"},
    {"v2k.vtx.purger-interval", CFG_TYPE_INTEGER, 1, 10080, 0, 30, "Minutes between purger runs"},
    {"v2k.vtx.backlink-interval", CFG_TYPE_INTEGER, 2, 10080, 0, 780,
     "Minutes between back-link checks"},
    {"v2k.vtx.drl-interval", CFG_TYPE_INTEGER, 2, 10080, 0, 780,
     "Minutes between distributed reference link checks"},
    {"v2k.vtx.flatcleaning-interval", CFG_TYPE_INTEGER, 2, 10080, 0, 720,
     "Minutes between flat-cleaner runs"},
    {"v2k.vtx.server-state-up-threshold", CFG_TYPE_INTEGER, 1, 720, 0, 30,
     "Minutes before the server state is checked again before reporting -625"},
    {"v2k.vtx.heartbeat-schema", CFG_TYPE_INTEGER, 2, 1440, 0, 240,
     "Minutes between schema heartbeats"},
    {"v2k.vtx.heartbeat-data", CFG_TYPE_INTEGER, 2, 1440, 0, 60, "Minutes between data heartbeats"},
    {"v2k.vtx.dofsync", CFG_TYPE_INTEGER, 0, 1, 0, 1,
     "Flush the database to disk after each transaction"},
    {"v2k.kpa.wrq-retries", CFG_TYPE_INTEGER, 2, 5, 0, 3, "WRQ retries of the client"},
    {"v2k.ldap.lburp.transize", CFG_TYPE_INTEGER, 1, 10000, 0, 25,
     "Records per transaction of an LBURP bulk load"},
    {"http.server.request-io-buffer-size", CFG_TYPE_INTEGER, 512, 16384, 0, 8192,
     "I/O buffer of the HTTP server"},
    {"http.server.request_timeout-seconds", CFG_TYPE_INTEGER, 5, 1800, 0, 300,
     "HTTP request time-out"},
    {"http.server.keep-timeout-seconds", CFG_TYPE_INTEGER, 5, 1800, 0, 15,
     "HTTP keep-alive time-out"},
    {"http.server.threads-per-processor", CFG_TYPE_INTEGER, 1, 64, 0, 2,
     "HTTP server threads per processor"},
    {"http.server.session-exp-seconds", CFG_TYPE_INTEGER, 60, 7200, 0, 900,
     "HTTP session time-out"},
    {"http.server.trace-level", CFG_TYPE_INTEGER, 1, 5, 0, 2,
     "Diagnostic level of the HTTP server"},
    {"http.server.clear-port", CFG_TYPE_INTEGER, 1, 65535, 0, 8028, "HTTP clear-text port"},
    {"http.server.bind-restrictions", CFG_TYPE_INTEGER, 0, 6, 0, 3, "HTTP bind restriction level"},
    {"http.server.tls-port", CFG_TYPE_INTEGER, 1, 65535, 0, 8030, "HTTP secure port"},
    {"v2k.server.log-file-size", CFG_TYPE_INTEGER, 1048576, INT32_MAX, 0, 1048576,
     "Size of the error log file"},
    {"v2k.server.thread-stack-size", CFG_TYPE_INTEGER, 1, 4, 0, 1,
     "Thread stack size in megabytes"},
    {"v2k.server.fips_tls", CFG_TYPE_INTEGER, 0, 2, 0, 1, "FIPS mode of SSL communication"},
    {"v2k.server.fips_velm", CFG_TYPE_INTEGER, 0, 1, 0, 0, "FIPS mode of the directory server"},
};

const BooleanParamRow parmTblbool[] = {
    {"v2k.base.dclient.use-udp", CFG_TYPE_BOOLEAN, 0, false, "The client may use UDP besides TCP"},
    {"http.server.auth-req-tls", CFG_TYPE_BOOLEAN, 0, true, "HTTP authentication requires TLS"},
    {"v2k.server.listen-on-loopback", CFG_TYPE_BOOLEAN, 0, true,
     "Accept WRQ traffic over the loopback address"},
    {"v2k.server.mask-port-number", CFG_TYPE_BOOLEAN, 0, true,
     "Mask the port number in network addresses"},
    {"v2k.server.rct_enabled", CFG_TYPE_BOOLEAN, 0, false,
     "Background-authentication (RCT) configuration status"},
};

const TextParamRow parmTbluni[] = {
    {"v2k.kpa.base-name", CFG_TYPE_UNICODE, 0, "",
     "Full name of the base of the account partition"},
    {"v2k.vtx.bindery-context", CFG_TYPE_UNICODE, 0, "", "Bindery context"},
    {"v2k.vtx.server-context", CFG_TYPE_UNICODE, 0, "", "Context into which the server is added"},
    {"https.server.cached-cert-dn", CFG_TYPE_UNICODE, 0, "",
     "DN of the HTTPS server's cached certificate"},
    {"https.server.cached-server-dn", CFG_TYPE_UNICODE, 0, "",
     "Cached server DN of the HTTPS server"},
};

const uint32_t num_string_params = std::size(parmTblstring);
const uint32_t num_int_params = std::size(parmTblint);
const uint32_t num_bool_params = std::size(parmTblbool);
const uint32_t num_uni_params = std::size(parmTbluni);

namespace vtx {
namespace {

template <class Row>
Parameter describe(const Row& row) {
  return {row.key, row.type, &row.defaultValue};
}

Parameter describe(const IntegerParamRow& row) {
  return {row.key, row.type, &row.defaultValue, row.minimum, row.maximum};
}

void setStringDefault(std::string_view key, std::initializer_list<std::string_view> pieces) {
  for (TextParamRow& row : parmTblstring) {
    if (row.key == key) joinText(row.defaultValue, pieces);
  }
}

}  // namespace

std::optional<Parameter> parameterAt(size_t index) {
  if (index < num_string_params) return describe(parmTblstring[index]);
  index -= num_string_params;
  if (index < num_int_params) return describe(parmTblint[index]);
  index -= num_int_params;
  if (index < num_bool_params) return describe(parmTblbool[index]);
  index -= num_bool_params;
  if (index < num_uni_params) return describe(parmTbluni[index]);
  return std::nullopt;
}

std::optional<Parameter> findParameter(const char* key) {
  if (key == nullptr) return std::nullopt;
  for (size_t index = 0; const std::optional<Parameter> row = parameterAt(index); ++index) {
    if (std::strcmp(row->key, key) == 0) return row;
  }
  return std::nullopt;
}

void fillFolderDefaults() {
  setStringDefault("v2k.vtx.dibdir", {kStandardVarFolder, "/dib"});
  setStringDefault(param::kVarDir.key, {kStandardVarFolder});
  setStringDefault(param::kConfigDir.key, {kStandardConfigFolder});
  setStringDefault("v2k.server.libdir", {kStandardLibraryFolder});
}

}  // namespace vtx

using namespace vtx;

int32_t CfgRetMinMaxDef(const char* key, uint32_t* type, int32_t* minimum, int32_t* maximum,
                        const void** defaultValue) {
  const std::optional<Parameter> parameter = findParameter(key);
  if (!parameter) return DSMakeError(OVP_ERR_INVALID_PARAMETER);
  setIfWanted(type, parameter->type);
  setIfWanted(defaultValue, parameter->defaultValue);
  if (parameter->type == CFG_TYPE_INTEGER || (minimum != nullptr && maximum != nullptr)) {
    setIfWanted(minimum, parameter->minimum);
    setIfWanted(maximum, parameter->maximum);
  }
  return 0;
}
