// The folders of a standard installation. Where a parameter names one (param::kConfigDir,
// param::kVarDir), these are only its default.
#pragma once

namespace vtx {

inline constexpr char kStandardConfigFolder[] = "/etc/opt/zelvor/Velmora/conf";
inline constexpr char kStandardVarFolder[] = "/var/opt/zelvor/Velmora/data";
inline constexpr char kStandardLibraryFolder[] = "/opt/zelvor/Velmora/lib/";

}  // namespace vtx
