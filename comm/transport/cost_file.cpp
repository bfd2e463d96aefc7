/*
 * Keeps a linked list of fixed address costs and looks addresses up in it. SetAddrRefCost hands
 * the file to load, which has ParseACLine cut up each line and appends the result; AddrForCost
 * then writes a binary address in the file's notation and takes the first entry that matches. File
 * order thus decides between overlapping lines. Loading and freeing must not overlap with a
 * lookup, which walks the list without a lock.
 */
#include "comm/transport/cost_file.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "comm/transport/address_types.h"
#include "config/parameters.h"
#include "dsutil/files/line_reader.h"
#include "dsutil/memory/owned.h"
#include "dsutil/text/narrow_text.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

constexpr char kFileName[] = "/refaddrcost.vtx";
constexpr char kSpaces[] = " \t\n\v\f\r";
constexpr int32_t kAnyPort = 0;
constexpr int32_t kNoEntry = -1;

using LineText = std::array<char, 128>;
using HostText = std::array<char, INET6_ADDRSTRLEN + sizeof "[]">;

// Since two fields point into the entry's own line, an entry must stay where it was allocated; a
// plain copy would point into the original.
struct AddrCost {
  LineText line;
  char* protocol;  // these two lie in the line
  char* host;
  int32_t port;
  int32_t cost;
  AddrCost* next;
};

constinit AddrCost* firstCost = nullptr;

void load(LineReader& file) {
  // Appending through the tail keeps the order of the file. The walk starts at the head, so the
  // list must be empty on entry.
  AddrCost** tail = &firstCost;
  while (const auto line = file.next()) {
    if (line->tooLong) continue;
    Owned<AddrCost> entry = makeOwned<AddrCost>();
    if (!entry) {
      trace(TAG_RSLV, "Allocating memory for %s node failed ",
            firstCost == nullptr ? "head" : "temporary");
      return;
    }
    char* text = entry->line.data();
    // The copy adds no terminator, though ParseACLine needs one: the rest of the entry's line must
    // already be zero.
    line->text.copy(text, line->text.size());
    if (ParseACLine(text, &entry->protocol, &entry->host, &entry->port, &entry->cost) != 0)
      continue;
    *tail = entry.release();
    tail = &(*tail)->next;
  }
}

// The host of a TCP or TCP6 address, as the file writes it.
HostText hostText(TransportType type, const uint8_t* address) {
  char bare[INET6_ADDRSTRLEN] = "";
  // The address bytes follow the port. Hosts are compared as text, so an entry matches only in the
  // spelling of inet_ntop: [fe80::1] does, [fe80:0:0:0:0:0:0:1] does not.
  inet_ntop(AddrTypeToAF(type), address + sizeof(in_port_t), bare, sizeof bare);
  HostText text;
  const bool bracketed = type == TRANSPORT_TCP6;
  joinText(text, {bracketed ? "[" : "", bare, bracketed ? "]" : ""});
  return text;
}

bool matches(const AddrCost& entry, std::string_view protocol, std::string_view host,
             int32_t port) {
  if (entry.protocol != protocol) {
    trace(TAG_RSLV, "Protocol comparison unsucessful %s ", entry.protocol);
    return false;
  }
  if (entry.port != kAnyPort && entry.port != port) {
    trace(TAG_RSLV, "Port comparison unsucessful %d ", entry.port);
    return false;
  }
  return entry.host == host;
}

int32_t leadingNumber(const char* text) {
  // Skips leading blanks and stops at the first character that is no digit, so " 25 # note" gives
  // 25. Text without a number gives 0.
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

// The head moves on to the next entry before the old one is freed, so no freed entry is read.
void freeAddressCosts() {
  while (firstCost != nullptr) DMFree(std::exchange(firstCost, firstCost->next));
}

}  // namespace vtx

using namespace vtx;

void SetAddrRefCost() {
  char path[PATH_MAX];
  if (!param::kConfigDir.read(path) || !joinText(path, {path, kFileName})) return;
  trace(TAG_RSLV, "Configuration File %s", path);
  // A list that is already loaded stays as it is; a changed file takes effect only after
  // freeAddressCosts.
  if (firstCost != nullptr || access(path, R_OK) != 0) return;

  LineText storage;
  LineReader file{path, storage};
  if (!file.isOpen()) trace(TAG_RSLV, "Configuration File for referrals open failed");
  load(file);
}

int32_t AddrForCost(TransportType type, const void* address) {
  if (firstCost == nullptr || !isStream(type) || address == nullptr) return 0;

  const HostText host = hostText(type, static_cast<const uint8_t*>(address));
  trace(TAG_RSLV, "Referral Address of server %s ", host.data());
  for (const AddrCost* entry = firstCost; entry != nullptr; entry = entry->next) {
    // The port is the first two bytes, high byte first: 0x02 0x0C is 524.
    if (matches(*entry, type == TRANSPORT_TCP ? "tcp" : "tcp6", host.data(), loadBE16(address))) {
      trace(TAG_RSLV, "Cost of referral matched %d ", entry->cost);
      return entry->cost;
    }
  }
  return 0;
}

int32_t ParseACLine(char* line, char** protocol, char** address, int32_t* port, int32_t* cost) {
  *port = VTX_DEFAULT_PORT;
  char* word = line + std::strspn(line, kSpaces);
  if (*word == '\0' || *word == '#') return kNoEntry;

  // The cost must be read before the word is terminated, as the terminator replaces the blank in
  // front of the number and would end the text there.
  char* wordEnd = word + std::strcspn(word, kSpaces);
  *cost = leadingNumber(wordEnd);
  *wordEnd = '\0';

  *protocol = *address = word;
  // The first colon ends the protocol. Without any colon, protocol and address are the same word,
  // which matches neither "tcp" nor "tcp6".
  if (char* colon = std::strchr(word, ':')) {
    *colon = '\0';
    *address = colon + 1;
  }
  // The search for the port starts at the bracket, so that the colons within an IPv6 address are
  // not taken for its separator. In "[fe80::1]:1524" the port is 1524; "[fe80::1]" keeps the
  // default.
  char* bracket = std::strchr(*address, ']');
  if (char* colon = std::strrchr(bracket != nullptr ? bracket : *address, ':')) {
    *colon = '\0';
    *port = leadingNumber(colon + 1);
  }
  return 0;
}
