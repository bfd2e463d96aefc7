#include "dsutil/trace/trace_settings.h"

#include <syslog.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "dsutil/files/file_calls.h"
#include "dsutil/sync/lock.h"
#include "dsutil/trace/trace.h"

namespace vtx {

std::atomic<TraceMode> traceMode;

namespace {

constexpr struct {
  TraceTag tag;
  const char* name;
} kTraceTagTable[] = {
    {TAG_ALLOC, "ALLOC"}, {TAG_AREQ, "AREQ"}, {TAG_AUMN, "AUMN"}, {TAG_AUNC, "AUNC"},
    {TAG_AUSK, "AUSK"},   {TAG_AUTH, "AUTH"}, {TAG_BASE, "BASE"}, {TAG_BEMU, "BEMU"},
    {TAG_BLNK, "BLNK"},   {TAG_CHNG, "CHNG"}, {TAG_COLL, "COLL"}, {TAG_DRLK, "DRLK"},
    {TAG_VLTX, "VLTX"},   {TAG_DVRS, "DVRS"}, {TAG_FRAG, "FRAG"}, {TAG_INIT, "INIT"},
    {TAG_INSP, "INSP"},   {TAG_JNTR, "JNTR"}, {TAG_LMBR, "LMBR"}, {TAG_LDAP, "LDAP"},
    {TAG_LOCK, "LOCK"},   {TAG_LOST, "LOST"}, {TAG_MISC, "MISC"}, {TAG_MOVE, "MOVE"},
    {TAG_WRQE, "WRQE"},   {TAG_PART, "PART"}, {TAG_PURG, "PURG"}, {TAG_RECM, "RECM"},
    {TAG_RSLV, "RSLV"},   {TAG_SAPM, "SAPM"}, {TAG_SCMA, "SCMA"}, {TAG_SCMD, "SCMD"},
    {TAG_SKLK, "SKLK"},   {TAG_STRM, "STRM"}, {TAG_SYNC, "SYNC"}, {TAG_THRD, "THRD"},
    {TAG_TVEC, "TVEC"},   {TAG_VCLN, "VCLN"}, {TAG_LNKM, "LNKM"}, {TAG_OBIT, "OBIT"},
    {TAG_SYND, "SYND"},   {TAG_CONN, "CONN"}, {TAG_VGIL, "VGIL"}, {TAG_BPR, "BPR"},
    {TAG_DNS, "DNS"},     {TAG_SSL, "SSL"},   {TAG_PKI, "PKI"},   {TAG_HTTP, "HTTP"},
    {TAG_DEBUG, "Debug"}, {TAG_ZAVO, "ZAVO"}, {TAG_KVLT, "KVLT"}, {TAG_KIRU, "KIRU"},
    {TAG_BLKD, "BLKD"},   {TAG_DRLD, "DRLD"}, {TAG_SRCH, "SRCH"}, {TAG_SRDT, "SRDT"},
    {TAG_RCT, "RCT"},
};

constexpr struct {
  std::string_view name;
  TraceLevel level;
} kLevels[] = {
    {"FATAL", TraceLevel::Fatal},
    {"WARN", TraceLevel::Warning},
    {"ERR", TraceLevel::Error},
    {"INFO", TraceLevel::Info},
};

std::atomic<TraceLevel> highestLevel = TraceLevel::Detail;

// A bit for each row of the tag table, and the top bit once DCLIENTDEBUGTAGS has named anything.
// Until then all tags are traced; after it only those named, so unknown names trace none.
std::atomic<uint64_t> chosenTags;
constexpr uint64_t kTagsNamed = uint64_t{1} << (sizeof(uint64_t) * CHAR_BIT - 1);
static_assert(std::size(kTraceTagTable) < sizeof(uint64_t) * CHAR_BIT);

// Guards the trace file, which a stop may close while other threads trace. No lock is taken under
// it.
constinit Mutex fileLock;
int traceFile = -1;

uint64_t bitOfTag(std::string_view name) {
  uint64_t bit = 1;
  for (const auto& row : kTraceTagTable) {
    if (row.name == name) return bit;
    bit <<= 1;
  }
  return 0;
}

void openTraceFile(const char* setting) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s", setting);
  const Lock lock{fileLock};
  if (traceFile < 0) traceFile = DFopen(path, "a");
  if (traceFile < 0) std::fprintf(stderr, "Error: Could not open debug log file %s\n", path);
}

TraceMode modeNamed(std::string_view sink) {
  if (sink == "none") return TraceMode::Off;
  if (sink == "syslog") return TraceMode::Syslog;
  return sink.starts_with('/') ? TraceMode::File : TraceMode::StandardError;
}

TraceLevel levelNamed(std::string_view name) {
  for (const auto& row : kLevels) {
    if (row.name == name) return row.level;
  }
  return TraceLevel::Detail;
}

void chooseTags(std::string_view names) {
  while (!names.empty()) {
    const std::string_view name = names.substr(0, names.find(':'));
    if (!name.empty()) chosenTags |= kTagsNamed | bitOfTag(name);
    names.remove_prefix(std::min(name.size() + 1, names.size()));
  }
}

// False when there is no trace file.
bool writeToFile(std::string_view line) {
  const Lock lock{fileLock};
  if (traceFile < 0) return false;
  writeAll(traceFile, line);
  return true;
}

}  // namespace

void readTraceSettings() {
  // The user of a set-user-ID program does not get to pick a file for it to write.
  if (const char* sink = secure_getenv("DCLIENTDEBUG")) {
    const TraceMode mode = modeNamed(sink);
    if (mode == TraceMode::File) openTraceFile(sink);
    traceMode = mode;
  }
  if (!tracing()) return;
  if (const char* names = std::getenv("DCLIENTDEBUGTAGS")) chooseTags(names);
  if (const char* level = std::getenv("DCLIENTDEBUGLEVEL")) highestLevel = levelNamed(level);
}

void closeTraceFile() {
  const Lock lock{fileLock};
  if (traceFile >= 0) DFclose(std::exchange(traceFile, -1));
}

const char* traceTagName(uint32_t tag) {
  for (const auto& row : kTraceTagTable) {
    if (row.tag == tag) return row.name;
  }
  return nullptr;
}

bool traceTagChosen(const char* name) {
  const uint64_t chosen = chosenTags;
  return (chosen & kTagsNamed) == 0 || (chosen & bitOfTag(name)) != 0;
}

bool traceLevelChosen(uint32_t level) { return TraceLevel{level} <= highestLevel.load(); }

void writeTraceLine(std::string_view line) {
  if (traceMode == TraceMode::Syslog) {
    syslog(LOG_DEBUG, "%.*s", static_cast<int>(line.size() - 1), line.data());
  } else if (!writeToFile(line)) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace vtx

int32_t DBInit(OVP_ModHandle_t* /*module*/) { return 0; }

void DBExit() {}

void DBEnterDebugger() {}
