/*
 * Checks that a list of text formatters runs in order over an edit, and that the digits-only
 * formatter drops all but ASCII digits while carrying both selection ends along. A case gives the
 * value before the edit, the value the edit produced and the value that should be kept.
 */
#include "kit/widgets/fields/text_input_formatters.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Each value is a text and two selection offsets in UTF-16 units. The second offset may be the
// smaller one, and -1, -1 stands for no selection.
struct FilterCase {
  const char* name;
  InputTextValue before;
  InputTextValue typed;
  InputTextValue kept;
};

// The digits-only filter on what typing, pasting and selecting give it: the
// selection stays on the characters it was next to.
class DigitsOnlyTest : public ::testing::TestWithParam<FilterCase> {};

// Each selection end lands on the number of digits kept before it. In "a1b2c" with ends 1 and 4,
// no digit comes before 1 and two come before 4, so "12" gets 0 and 2.
TEST_P(DigitsOnlyTest, KeepsOnlyAsciiDigitsAndMovesTheSelectionWithThem) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(applyTextInputFormatters({digitsOnlyTextInputFormatter()}, c.before, c.typed), c.kept);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The emoji takes two UTF-16 units, which is why its caret is at 4. Its literal is
// split before "2" because that digit would otherwise be read into the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Edits, DigitsOnlyTest,
    ::testing::Values(
        FilterCase{"typed_digit", {"12", 2, 2}, {"123", 3, 3}, {"123", 3, 3}},
        FilterCase{"typed_letter", {"12", 2, 2}, {"12a", 3, 3}, {"12", 2, 2}},
        FilterCase{"letter_in_the_middle", {"12", 1, 1}, {"1x2", 2, 2}, {"12", 1, 1}},
        FilterCase{"pasted_mixed", {"9", 1, 1}, {"93x4 5", 6, 6}, {"9345", 4, 4}},
        FilterCase{"pasted_over_a_selection", {"1234", 1, 3}, {"1a4", 2, 2}, {"14", 1, 1}},
        FilterCase{"selection_across_dropped", {"", -1, -1}, {"a1b2c", 1, 4}, {"12", 0, 2}},
        FilterCase{"backwards_selection", {"", -1, -1}, {"a1b2c", 5, 0}, {"12", 2, 0}},
        FilterCase{"emoji_pair_dropped_whole", {"1", 1, 1}, {QString::fromUtf8("1\xF0\x9F\x98\x80" "2"), 4, 4}, {"12", 2, 2}},
        FilterCase{"full_width_digits", {"", 0, 0}, {QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), 2, 2}, {"", 0, 0}},
        FilterCase{"signs_and_points", {"", 0, 0}, {"-1.5e3", 6, 6}, {"153", 3, 3}},
        FilterCase{"no_selection", {"", -1, -1}, {"x7", -1, -1}, {"7", -1, -1}},
        FilterCase{"selection_past_the_end", {"", -1, -1}, {"4b", 9, 9}, {"4", 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextInputFormattersTest, RunInOrderEachOnTheLastOnesResultAndAnEmptyOneKeepsTheEdit) {
  const TextInputFormatter aToSeven([](const InputTextValue&, const InputTextValue& next) {
    InputTextValue v = next;
    v.text.replace(u'A', u'7');
    return v;
  });
  // 'A' becomes a digit first, so the digit filter keeps it.
  EXPECT_EQ(applyTextInputFormatters({aToSeven, digitsOnlyTextInputFormatter()}, {}, {"1A", 2, 2}),
            (InputTextValue{"17", 2, 2}));
  // In the reverse order the filter has dropped the 'A' before aToSeven could turn it into a
  // digit.
  EXPECT_EQ(applyTextInputFormatters({digitsOnlyTextInputFormatter(), aToSeven}, {}, {"1A", 2, 2}),
            (InputTextValue{"1", 1, 1}));
  EXPECT_EQ(applyTextInputFormatters({TextInputFormatter()}, {}, {"ab", 1, 1}), (InputTextValue{"ab", 1, 1}));
  // A formatter that answers a selection beyond its text is kept inside it.
  const TextInputFormatter wild([](const InputTextValue&, const InputTextValue&) { return InputTextValue{"ok", 50, -3}; });
  // The negative end makes the whole selection none: both become -1, and 50 is not pulled in on
  // its own.
  EXPECT_EQ(applyTextInputFormatters({wild}, {}, {"x", 1, 1}), (InputTextValue{"ok", -1, -1}));
}

}  // namespace
}  // namespace kw
