// Tree names, and the patterns by which trees and their servers are looked for. All text is 8-bit.
#pragma once

#include <array>
#include <cstddef>

#include "vtx/api.h"

namespace vtx {

constexpr size_t kMaxTreeNameLength = 32;
constexpr size_t kMaxServiceNameLength = 256;

// Room for what NCExtractTree and NCPadTree write, and for what NCWildcardPartition does.
using TreeNameText = std::array<char, kMaxTreeNameLength + sizeof "*">;
using PartitionPattern = std::array<char, kMaxServiceNameLength + sizeof "*..">;

}  // namespace vtx

// The last component of a dotted name, with its escapes: "CN=admin.O=org.MYTREE." gives "MYTREE".
// ERR_ILLEGAL_DS_NAME when it is too long for a tree name.
VTX_API int32_t NCExtractTree(const char* name, char* tree);

// The advertised form of a tree name: cut or padded with '_' to 32 characters, then '*'. An empty
// name and "*" give "*".
VTX_API void NCPadTree(const char* tree, char* padded);

// Undoes the padding; the final '*' goes only with `stripStar`. `cleaned` holds `maxLength`
// characters and a terminator, and a longer name is ERR_ILLEGAL_DS_NAME.
VTX_API int32_t NCCleanTree(int32_t stripStar, const char* name, char* cleaned, uint32_t maxLength);

// The pattern for the servers at or below a name: "a.b" gives "*.a.b.".
VTX_API void NCWildcardPartition(const char* name, char* pattern);

// Widens "*.a.b." to "*.b."; false when only one label is left.
VTX_API bool NCWCNextLevel(char* pattern);

// Whether the whole text matches, ignoring case. '*' stands for any run of characters.
VTX_API bool restreql(const char* pattern, const char* text);

// Ignores case. Different names can have the same hash.
VTX_API int32_t NCUniqueCIStringHash(const char* text);
