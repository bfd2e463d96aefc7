// Client and server must agree on which names are equal, so these rules are fixed: they do not
// follow later versions of Unicode.
#include "dsutil/text/case_folding.h"

#include <string_view>

namespace vtx {
namespace {

template <char16_t First, char16_t Last>
class FoldTable {
 public:
  constexpr FoldTable() { shift(First, Last, First); }

  static constexpr bool covers(char16_t unit) { return unit >= First && unit <= Last; }
  constexpr char16_t operator[](char16_t unit) const { return folds_[unit - First]; }
  constexpr const auto& folds() const { return folds_; }

  // Consecutive units fold to consecutive units from `target` on, `forms` of them to each.
  constexpr FoldTable& shift(int first, int last, int target, int forms = 1) {
    for (int unit = first; unit <= last; ++unit) set(unit, target + (unit - first) / forms);
    return *this;
  }

  // Every second unit is a capital, and its small letter follows it.
  constexpr FoldTable& pairs(int first, int last) {
    for (int unit = first; unit <= last; unit += 2) set(unit, unit + 1);
    return *this;
  }

  // Consecutive units fold to the units of `targets`.
  constexpr FoldTable& list(int first, std::u16string_view targets) {
    for (const char16_t target : targets) set(first++, target);
    return *this;
  }

  // Each unit of `units` folds to the one at the same place in `targets`.
  constexpr FoldTable& each(std::u16string_view units, std::u16string_view targets) {
    for (size_t i = 0; i < units.size(); ++i) set(units[i], targets[i]);
    return *this;
  }

 private:
  constexpr void set(int unit, int target) { folds_[unit - First] = static_cast<char16_t>(target); }

  std::array<char16_t, Last - First + 1> folds_{};
};

constexpr AlphabetFolds alphabetFolds() {
  FoldTable<0x0000, 0x05FF> table;

  // Latin.
  table.shift(u'A', u'Z', u'a').shift(0xC0, 0xD6, 0xE0).shift(0xD8, 0xDE, 0xF8);
  table.pairs(0x100, 0x136).pairs(0x139, 0x147).pairs(0x14A, 0x176).pairs(0x179, 0x17D);
  table.pairs(0x1CD, 0x1DB).pairs(0x1DE, 0x1EE);
  table.each(u"İŸƁƂƄƆƇƉƊƋƎƏƐƑƓƔƖƗƘƜƝƟƠƢƤƧƩƬƮƯƱƲƳƵƷƸƼǄǅǇǈǊǋ",
             u"iÿɓƃƅɔƈɖɗƌǝəɛƒɠɣɩɨƙɯɲɵơƣƥƨʃƭʈưʊʋƴƶʒƹƽǆǆǉǉǌǌ");

  // Greek.
  table.shift(0x391, 0x3A1, 0x3B1).shift(0x3A3, 0x3AB, 0x3C3).pairs(0x3DA, 0x3EE);
  table.each(u"ΆΈΉΊΌΎΏϒϓϔ", u"άέήίόύώυύϋ");

  // Cyrillic.
  table.shift(0x401, 0x40C, 0x451).shift(0x40E, 0x40F, 0x45E).shift(0x410, 0x42F, 0x430);
  table.pairs(0x460, 0x480).pairs(0x490, 0x4BE).pairs(0x4C1, 0x4CB);

  // Armenian.
  return table.shift(0x531, 0x556, 0x561).folds();
}

constexpr auto kGeorgian = FoldTable<0x10A0, 0x10C5>{}.shift(0x10A0, 0x10C5, 0x10D0);
constexpr auto kCircledLetters = FoldTable<0x24B6, 0x24CF>{}.shift(0x24B6, 0x24CF, 0x24D0);

constexpr auto kCompatibilityForms = [] {
  FoldTable<0xFE30, 0xFFE6> table;

  // Vertical and small punctuation.
  table.list(0xFE30, u"‥—–__(){}〔〕【】《》〈〉「」『』").list(0xFE47, u"[]‾‾‾‾___,、.");
  table.list(0xFE54, u";:?!—(){}〔〕#&*+-<>=").list(0xFE68, u"\\$%@");

  // Arabic marks, then letters in their two or four positional forms.
  table.shift(0xFE70, 0xFE72, 0x64B, 2).list(0xFE74, u"\u064D").shift(0xFE76, 0xFE7F, 0x64E, 2);
  table.list(0xFE80, u"\u0621").shift(0xFE81, 0xFE88, 0x622, 2).shift(0xFE89, 0xFE8E, 0x626, 4);
  table.shift(0xFE8F, 0xFE94, 0x628, 4).shift(0xFE95, 0xFEA8, 0x62A, 4);
  table.shift(0xFEA9, 0xFEB0, 0x62F, 2).shift(0xFEB1, 0xFED0, 0x633, 4);
  table.shift(0xFED1, 0xFEEC, 0x641, 4).shift(0xFEED, 0xFEF0, 0x648, 2);
  table.shift(0xFEF1, 0xFEF4, 0x64A, 4);

  // Fullwidth ASCII and signs.
  table.shift(0xFF01, 0xFF5E, u'!').shift(0xFF21, 0xFF3A, u'a').list(0xFFE0, u"¢£¬¯¦¥₩");

  // Halfwidth katakana and Hangul.
  table.list(0xFF5F, u"⦅⦆。「」、・ヲァィゥェォャュョッー");
  table.list(0xFF71, u"アイウエオカキクケコサシスセソタチツテトナニヌネノ");
  table.list(0xFF8A, u"ハヒフヘホマミムメモヤユヨラリルレロワン\u3099\u309A\u3164");
  table.shift(0xFFA1, 0xFFBE, 0x3131).shift(0xFFC2, 0xFFC7, 0x314F).shift(0xFFCA, 0xFFCF, 0x3155);
  table.shift(0xFFD2, 0xFFD7, 0x315B).shift(0xFFDA, 0xFFDC, 0x3161);
  return table;
}();

}  // namespace

constexpr AlphabetFolds kAlphabetFolds = alphabetFolds();

}  // namespace vtx

using namespace vtx;

char16_t DSMonoCase(char16_t unit) {
  if (unit < kAlphabetFolds.size()) return kAlphabetFolds[unit];
  if (kGeorgian.covers(unit)) return kGeorgian[unit];
  if (kCircledLetters.covers(unit)) return kCircledLetters[unit];
  if (kCompatibilityForms.covers(unit)) return kCompatibilityForms[unit];
  return unit;
}
