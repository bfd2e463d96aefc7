#include "dsutil/text/local_code_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "dsutil/error.h"
#include "dsutil/error_log.h"
#include "dsutil/sync/lock.h"
#include "dsutil/text/transcode.h"

namespace vtx {
namespace {

enum class CodeSet { Latin1, Utf8, Other };

constexpr char16_t kLatin1End = 0x100;
constexpr const char* kUtf8Name = "UTF-8";
constexpr std::string_view kLatin1Names[] = {
    "ISO-8859-1", "8859-1", "ISO8859-1", "646", "ANSI_X3.4-1968", "",
};

// What some converters give for a character that they lack.
constexpr std::string_view kSubstitutes = "-_?";

constexpr size_t kLocaleNameSize = 4096;
constexpr size_t kLanguageSize = 128;
constexpr size_t kLanguagePathSize = 128;

// One direction of iconv. While closed it converts nothing.
class Converter {
 public:
  bool open(const char* to, const char* from) {
    iconv_t opened = iconv_open(to, from);
    descriptor_ = reinterpret_cast<intptr_t>(opened) == -1 ? nullptr : opened;
    return descriptor_ != nullptr;
  }

  void close() {
    if (descriptor_ != nullptr) iconv_close(std::exchange(descriptor_, nullptr));
  }

  // After a failure, errno is EINVAL if the character is incomplete.
  EncodedCharacter convert(std::string_view character) {
    EncodedCharacter result;
    char* in = const_cast<char*>(character.data());
    size_t inLeft = character.size();
    char* out = result.bytes.data();
    size_t outLeft = result.bytes.size();
    if (descriptor_ == nullptr) return result;

    // Flushing brings out a letter that the converter holds back to see whether an accent follows.
    if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) != SIZE_MAX &&
        iconv(descriptor_, nullptr, nullptr, &out, &outLeft) != SIZE_MAX) {
      result.length = result.bytes.size() - outLeft;
    } else {
      iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
  }

 private:
  iconv_t descriptor_ = nullptr;
};

// Guards the start count, the locale name and the converters. No lock is taken under it.
constinit Mutex converterLock;
uint32_t starts = 0;
char localeName[kLocaleNameSize];
constinit Converter toUtf8;
constinit Converter fromUtf8;

std::atomic<CodeSet> codeSet = CodeSet::Latin1;
std::atomic<char16_t> plainEnd = kLatin1End;
std::atomic<uint32_t> maxLength = 1;

EncodedCharacter encodeWithIconv(char32_t character) {
  const Lock lock{converterLock};
  const EncodedCharacter local = fromUtf8.convert(encodeUtf8(character).view());
  const bool substituted = character >= kAsciiEnd && local.length == 1 &&
                           kSubstitutes.find(local.bytes[0]) != std::string_view::npos;
  return substituted || local.length > maxLength ? EncodedCharacter{} : local;
}

DecodedCharacter decodeWithIconv(std::string_view text) {
  const Lock lock{converterLock};
  const size_t longest = std::min<size_t>(text.size(), maxLength);
  for (size_t length = 1; length <= longest; ++length) {
    const EncodedCharacter utf8 = toUtf8.convert(text.substr(0, length));
    if (!utf8.empty()) {
      // A few local characters stand for a pair, of which one half would be lost.
      const DecodedCharacter first = decodeUtf8(utf8.view());
      return {first.length == utf8.length ? first.value : DecodedCharacter::kMalformed, length};
    }
    if (errno != EINVAL || text[length - 1] == '\0') break;
  }
  return {};
}

// Not every code set keeps all of ASCII: Shift JIS has the yen sign in place of the backslash.
char16_t probePlainEnd() {
  char16_t unit = 1;
  for (; unit < kAsciiEnd; ++unit) {
    const auto byte = static_cast<char>(unit);
    const std::string_view plain{&byte, 1};
    if (encodeWithIconv(unit).view() != plain || decodeWithIconv(plain).value != unit) break;
  }
  return unit;
}

void use(CodeSet chosen, char16_t end) {
  codeSet = chosen;
  plainEnd = end;
}

void closeConverters() {
  use(CodeSet::Latin1, kLatin1End);
  toUtf8.close();
  fromUtf8.close();
}

void adoptLocale() {
  const char* name = std::setlocale(LC_ALL, "");
  if (name == nullptr) name = std::setlocale(LC_ALL, nullptr);
  std::snprintf(localeName, sizeof localeName, "%s", name);
  maxLength = static_cast<uint32_t>(MB_CUR_MAX);

  const char* local = nl_langinfo(CODESET);
  if (std::count(std::begin(kLatin1Names), std::end(kLatin1Names), local) != 0) {
    use(CodeSet::Latin1, kLatin1End);
  } else if (std::string_view{local} == kUtf8Name) {
    use(CodeSet::Utf8, kAsciiEnd);
  } else if (toUtf8.open(kUtf8Name, local) && fromUtf8.open(local, kUtf8Name)) {
    use(CodeSet::Other, probePlainEnd());
  } else {
    closeConverters();
    err_warn("Could not load Unicode tables, using English");
  }
}

// The "de" of "de_DE.UTF-8".
std::array<char, kLanguageSize> findLanguage() {
  const Lock lock{converterLock};
  std::fprintf(stderr, "locale: %s\n", localeName);
  const char* setting = std::getenv("LANG");
  if (setting != nullptr) std::fprintf(stderr, "env_string: %s\n", setting);

  std::string_view name = setting != nullptr ? setting : localeName;
  name = name.substr(0, kLanguageSize - 1);
  for (const char separator : {'_', '.', '@'}) {
    if (const size_t end = name.find(separator); end != std::string_view::npos) {
      name = name.substr(0, end);
      break;
    }
  }
  std::array<char, kLanguageSize> language{};
  name.copy(language.data(), name.size());

  // It becomes the last piece of a path, and must not lead out of that folder.
  const bool isPath = name.find('/') != std::string_view::npos || name.starts_with('.');
  if (name.empty() || isPath || strcasecmp(language.data(), "c") == 0 ||
      strcasecmp(language.data(), "posix") == 0) {
    err_warn("Could not get locale informtion. Using English\n");
    return {"en"};
  }
  return language;
}

}  // namespace

char16_t plainLocalEnd() { return plainEnd; }

uint32_t maxLocalLength() { return maxLength; }

bool localNeedsIconv() { return codeSet == CodeSet::Other; }

EncodedCharacter encodeLocal(char32_t character) {
  if (character < plainEnd) return {{static_cast<char>(character)}, 1};
  if (codeSet == CodeSet::Utf8) return encodeUtf8(character);
  return localNeedsIconv() ? encodeWithIconv(character) : EncodedCharacter{};
}

DecodedCharacter decodeLocal(std::string_view text) {
  const auto byte = static_cast<uint8_t>(text.front());
  if (byte < plainEnd) return {byte};
  return localNeedsIconv() ? decodeWithIconv(text) : decodeUtf8(text);
}

void warnOfCharacter(const char* format, const char* text) {
  if (!localNeedsIconv()) return;
  // The text may be a password, so only the byte at fault is shown.
  char shown[sizeof "\\xFF"];
  std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<uint8_t>(*text));
  errno = EILSEQ;
  err_warnsys(format, shown);
}

DecodedCharacter decodeLocalUnit(std::string_view text) {
  const DecodedCharacter decoded = decodeLocal(text);
  if (!decoded.isUnit()) warnOfCharacter("Failed to convert string %s to unicode", text.data());
  return decoded;
}

}  // namespace vtx

using namespace vtx;

char SlashDelimLocal[EncodedCharacter::kMaxLength + 1];

int32_t v2k_i18n_init() {
  const Lock lock{converterLock};
  if (starts++ == 0) adoptLocale();
  return 0;
}

void v2k_i18n_exit() {
  const Lock lock{converterLock};
  if (starts > 0 && --starts == 0 && localNeedsIconv()) closeConverters();
}

int32_t UCInit(OVP_ModHandle_t* /*module*/) {
  v2k_i18n_init();
  if (uni2loc(SlashDelimLocal, u'\\') > 0) return 0;
  v2k_i18n_exit();
  return DSMakeError(ERR_NO_CHARACTER_MAPPING);
}

void UCExit() { v2k_i18n_exit(); }

int32_t UCLoadUnicodeTables() { return 0; }

void UCUnloadUnicodeTables() {}

int32_t GetLanguagePath(uint32_t languageSize, char16_t* language, uint32_t pathSize,
                        char16_t* path) {
  const auto name = findLanguage();
  int32_t count = 0;
  if (language != nullptr) count = locs2unis(language, name.data(), languageSize);
  if (path != nullptr) {
    // A long LANG gives a path cut to its room.
    char folder[kLanguagePathSize];
    if (std::snprintf(folder, sizeof folder, "/opt/zelvor/Velmora/lib//vtx/locale/%s",
                      name.data()) < 0)
      folder[0] = '\0';
    count = locs2unis(path, folder, pathSize);
  }
  return count;
}
