/*
 * Keeps a table of tuning values per transport and corrects what callers store in it. definitionOf
 * supplies the default and the two rules for each parameter; the setters look these up, apply a
 * rule and write the result under NCMiscSem. Some functions call others that take the same lock,
 * so it must allow its owner to enter again. startTransportParameters has to fill the table before
 * the protocol list is built on it.
 */
#include "comm/transport/parameters.h"

#include "comm/transport/address_types.h"
#include "config/parameters.h"
#include "dsutil/error.h"

namespace vtx {
namespace {

// In a rule: a transport falls back on its default, a connection on its transport's value.
constexpr int32_t kFallBack = INT32_MIN;

// What a setter makes of a value below `low` or above `high`.
struct Rule {
  int32_t low = INT32_MIN;
  int32_t ifBelow = 0;
  int32_t high = INT32_MAX;
  int32_t ifAbove = 0;

  int32_t apply(int32_t value, int32_t fallBack) const {
    // With kRetries, 7 stays 7, 25 becomes 20, and 0 becomes the caller's fallback.
    if (value >= low && value <= high) return value;
    const int32_t corrected = value < low ? ifBelow : ifAbove;
    return corrected == kFallBack ? fallBack : corrected;
  }
};

// The limits are the ends of the int32_t range, so no value is ever corrected.
constexpr Rule kAny{};
// Anything but 0 becomes 1, negative values included.
constexpr Rule kBoolean{0, 1, 1, 1};
constexpr Rule kRetries{1, kFallBack, 20, 20};
constexpr Rule atLeast(int32_t low) { return {.low = low, .ifBelow = low}; }
constexpr Rule above(int32_t high, int32_t becomes) { return {.high = high, .ifAbove = becomes}; }
constexpr Rule within(int32_t low, int32_t high) { return {low, kFallBack, high, kFallBack}; }

struct Definition {
  int32_t initial = 0;
  Rule forTransport;
  Rule forConnection;
};

constexpr int32_t kBuiltInRetries = 5;

// Both under NCMiscSem.
constinit int32_t configuredRetries = kBuiltInRetries;
constinit std::array<TransportParameters, kTransportCount> transports{};

// Reads configuredRetries, so the default for PARM_RETRIES is right only once that has been set.
Definition definitionOf(TransportType type, TransParm index) {
  // A stream transport turns a factor of 61 into 240, while a datagram one turns 31 into 30.
  const Rule factor = isStream(type) ? above(60, 240) : above(30, 30);
  switch (index) {
    case PARM_KNOWN: return {1, kAny, kAny};
    case PARM_MAX_CONNECTIONS: return {kNoConnectionLimit, kAny, kAny};
    case PARM_HOST_SWITCH: return {0, kBoolean, kBoolean};
    case PARM_RETRIES: return {configuredRetries, kRetries, kRetries};
    case PARM_HOST_COUNT: return {20, kAny, kAny};
    case PARM_TIMEOUT_FACTOR: return {1, factor, factor};
    case PARM_EXPIRATION_SECONDS: return {7200, within(1200, 86400), kAny};
    case PARM_HOST_MILLISECONDS: return {30000, atLeast(1000), kAny};
    case PARM_TIMEOUT_CEILING: return {60000, atLeast(1000), within(1000, 60000)};
    case PARM_MAX_ACKNOWLEDGEMENTS: return {256, within(20, 2000), kAny};
    case PARM_HOST_INTERVAL: return {isStream(type) ? 480 : 0, atLeast(20), atLeast(20)};
    // PARM_ENABLED lands here, so every transport starts disabled until the protocol list switches
    // it on.
    default: return {0, kAny, kAny};
  }
}

bool isWritable(TransParm index) {
  // The two open counts are kept by countOpen; a value set from outside would upset the limit
  // check and the totals.
  return index < PARM_COUNT && index != PARM_OPEN_CONNECTIONS && index != PARM_OPEN_SOCKETS;
}

// Stores valueFor(type) for the chosen type, or for each one.
template <class ValueFor>
int32_t setTransports(TransportType chosen, TransParm index, ValueFor valueFor) {
  // TRANSPORT_ALL equals kTransportCount, so it passes this test but is no index into the table. A
  // bad request is an error even while the layer is stopped.
  if (chosen > TRANSPORT_ALL || !isWritable(index)) return DSMakeError(ERR_INVALID_REQUEST);
  if (!NCMiscSem.exists()) return 0;

  const Lock lock{NCMiscSem};
  for (TransportType type = 0; type < kTransportCount; ++type) {
    if (chosen == type || chosen == TRANSPORT_ALL) transports[type][index] = valueFor(type);
  }
  return 0;
}

}  // namespace

constinit CriticalSection NCMiscSem;

int32_t startTransportParameters() {
  VTX_TRY(NCMiscSem.create("DS_ncSemSyncPrimv"));
  // Must precede the loop, which reads it through definitionOf. A missing setting counts as 0,
  // which is below the range and gives the built-in 5.
  configuredRetries = kRetries.apply(param::kWrqRetries.read().value_or(0), kBuiltInRetries);
  for (TransportType type = 0; type < kTransportCount; ++type) {
    for (TransParm index = 0; index < PARM_COUNT; ++index)
      transports[type][index] = definitionOf(type, index).initial;
  }
  return 0;
}

void stopTransportParameters() {
  // Zeroing also clears PARM_KNOWN and PARM_ENABLED, so ProtocolSupported then finds no transport.
  transports = {};
  NCMiscSem.destroy();
}

// Does not check the type, which must be a valid index.
TransportParameters& transportParameters(TransportType type) { return transports[type]; }

int32_t setConnectionParameter(TransportParameters& parameters, TransportType type, TransParm index,
                               int32_t value) {
  if (!isWritable(index)) return DSMakeError(ERR_INVALID_REQUEST);
  const Lock lock{NCMiscSem};
  const Rule rule = definitionOf(type, index).forConnection;
  // The fallback is the transport's present value, not its default. If the transport has 8
  // retries, a connection that asks for 0 gets 8.
  parameters[index] = rule.apply(value, NCGetTransportParm(type, index));
  return 0;
}

}  // namespace vtx

using namespace vtx;

int32_t NCGetTransportParm(TransportType type, TransParm index) {
  if (type >= kTransportCount || index >= PARM_COUNT) return 0;
  const Lock lock{NCMiscSem};
  return transports[type][index];
}

int32_t NCSetTransportParm(TransportType type, TransParm index, int32_t value) {
  // All transports get the same value, so TRANSPORT_ALL goes by the stricter datagram rule.
  return setTransports(type, index, [&](TransportType /*each*/) {
    const Definition definition = definitionOf(type, index);
    return definition.forTransport.apply(value, definition.initial);
  });
}

int32_t NCSetDefaultTransportParm(TransportType type, TransParm index) {
  return setTransports(type, index,
                       [&](TransportType each) { return definitionOf(each, index).initial; });
}
