// The parameters that the library itself reads, as in param::kWrqRetries.read().value_or(5).
//
// A read works whether or not the store is started and, unlike GetParam, leaves it as it found it.
// It may wait for another process's lock on the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vtx::param {

struct Text {
  // False, with `text` empty, when the value cannot be read or does not fit with its terminator.
  [[nodiscard]] bool read(std::span<char> text) const;
  const char* key;
};

struct Number {
  // What the file says, which may lie outside the parameter's range.
  std::optional<int32_t> read() const;
  const char* key;
};

struct Boolean {
  std::optional<bool> read() const;
  const char* key;
};

inline constexpr Text kConfigDir{"v2k.server.configdir"};
inline constexpr Text kVarDir{"v2k.server.vardir"};
inline constexpr Text kInterfaces{"v2k.server.interfaces"};
inline constexpr Text kOwnerGroup{"v2k.server.osgroup-name"};
inline constexpr Text kPreferredServer{"v2k.vtx.preferred-server"};
inline constexpr Number kAdvertiseLifeTime{"v2k.vtx.advertise-life-time"};
inline constexpr Number kSlpMaxWait{"v2k.base.slp.max-wait"};
inline constexpr Number kTcpPort{"v2k.server.tcp-port"};
inline constexpr Number kWrqRetries{"v2k.kpa.wrq-retries"};
inline constexpr Boolean kUseUdp{"v2k.base.dclient.use-udp"};

}  // namespace vtx::param
