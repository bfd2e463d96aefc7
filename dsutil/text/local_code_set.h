// The local code set, which is taken from the environment's locale. Until then, and for ASCII, it
// is Latin-1.
#pragma once

#include "dsutil/text/utf8.h"
#include "vtx/module.h"

// Counted start and stop. The first start sets the process's locale from the environment.
VTX_API int32_t v2k_i18n_init();
VTX_API void v2k_i18n_exit();

// The same pair as a component, which also sets SlashDelimLocal.
VTX_API int32_t UCInit(OVP_ModHandle_t* module);
VTX_API void UCExit();

// The C library has the tables: these do nothing.
VTX_API int32_t UCLoadUnicodeTables();
VTX_API void UCUnloadUnicodeTables();

// The local form of the backslash, terminated.
VTX_API char SlashDelimLocal[vtx::EncodedCharacter::kMaxLength + 1];

// The user's language, such as "de", and the folder of its messages. Either may be null; each takes
// its size in units and a terminator. Returns what locs2unis gave for the last of them.
VTX_API int32_t GetLanguagePath(uint32_t languageSize, char16_t* language, uint32_t pathSize,
                                char16_t* path);

namespace vtx {

// Every character below this one is, locally, the single byte of the same value.
char16_t plainLocalEnd();

// The most bytes that a local character takes.
uint32_t maxLocalLength();

// As encodeUtf8 and decodeUtf8, for the local code set.
EncodedCharacter encodeLocal(char32_t character);
DecodedCharacter decodeLocal(std::string_view text);

// Whether those two go through iconv.
bool localNeedsIconv();

// Where they do, warns that the character at `text` failed to convert. `format` has a %s for it.
void warnOfCharacter(const char* format, const char* text);

// decodeLocal for a caller that needs a UTF-16 unit; it warns of a character that is none.
DecodedCharacter decodeLocalUnit(std::string_view text);

}  // namespace vtx
