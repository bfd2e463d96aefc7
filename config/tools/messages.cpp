#include "config/tools/messages.h"

#include <libintl.h>

#include <array>
#include <cstdlib>

#include "dsutil/bytes.h"
#include "dsutil/text/narrow_text.h"

namespace vtx {
namespace {

__attribute__((section("description"))) constexpr char kVersionText[] =
    "Velmora VTX client library " VTX_VERSION " build " VTX_BUILD " ";

constexpr uintptr_t kStandardOutput = 1;
constexpr size_t kConversionLimit = 4048;
constexpr size_t kLiteralLimit = 65535;

// What follows a '%'.
struct Conversion {
  explicit Conversion(std::string_view text)
      : options(text.substr(0, text.find_first_not_of(" \t0123456789.-+#"))) {
    text.remove_prefix(options.size());
    const size_t longs = text.starts_with("ll") ? 2 : text.starts_with('l') ? 1 : 0;
    letters = text.substr(0, longs + 1);
  }
  size_t size() const { return options.size() + letters.size(); }

  std::string_view options;
  std::string_view letters;
};

// The conversions come from the message itself, so a faulty translation cannot misread an argument.
class MessagePrinter {
 public:
  MessagePrinter(const char* message, FILE* stream)
      : format_(message),
        translation_(translated(message)),
        argument_(message + format_.size() + 1),
        stream_(stream) {}

  void print() {
    printLiteral();
    while (contains(format_, "%") && written_ < kConversionLimit) {
      takeField(format_, "%");
      const Conversion conversion{format_};
      format_.remove_prefix(conversion.size());
      translation_.remove_prefix(std::min(conversion.size(), translation_.size()));
      printArgument(conversion);
      if (written_ < kConversionLimit) printLiteral();
    }
  }

 private:
  void printLiteral() {
    const std::string_view piece = takeField(translation_, "%").substr(0, kLiteralLimit - written_);
    written_ += std::fwrite(piece.data(), 1, piece.size(), stream_);
  }

  void printArgument(const Conversion& conversion) {
    const auto& [options, letters] = conversion;
    if (letters.starts_with("ll")) return printValue(options, "lld", takeNumber<long long>());
    if (letters.starts_with('l')) return printValue(options, "d", takeNumber<int32_t>());
    if (containsAny(letters, "eEfgG")) return printValue(options, letters, takeNumber<double>());
    if (containsAny(letters, "cdiouxX")) return printValue(options, letters, takeNumber<int32_t>());
    if (letters == "s") return printValue(options, letters, translated(takeString()));
    if (letters == "%") printValue("", "c", '%');
  }

  template <class T>
  void printValue(std::string_view options, std::string_view letters, T value) {
    std::array<char, 32> format;
    if (!joinText(format, {"%", options, letters})) joinText(format, {"%", letters});
    written_ += std::max(std::fprintf(stream_, format.data(), value), 0);
  }

  template <class T>
  T takeNumber() {
    argument_ += sizeof(T);
    return load<T>(argument_ - sizeof(T));
  }

  const char* takeString() {
    while (*argument_ == '\0') ++argument_;
    const char* text = argument_;
    argument_ += std::strlen(text) + 1;
    return text;
  }

  std::string_view format_;
  std::string_view translation_;
  const char* argument_;
  FILE* stream_;
  size_t written_ = 0;
};

}  // namespace

// A catalogue keeps its own description under the empty text.
const char* translated(const char* text) { return *text != '\0' ? dgettext("vtx", text) : text; }

}  // namespace vtx

using namespace vtx;

const char* DHVelmVersion(uint32_t print) {
  if (print == 0) return kVersionText;
  std::puts(kVersionText);
  std::exit(EXIT_SUCCESS);
}

int32_t Printf(const char* message, FILE* stream) {
  if (message == nullptr || stream == nullptr) return 0;
  if (reinterpret_cast<uintptr_t>(stream) == kStandardOutput) stream = stdout;
  flockfile(stream);
  MessagePrinter{message, stream}.print();
  funlockfile(stream);
  return 0;
}
