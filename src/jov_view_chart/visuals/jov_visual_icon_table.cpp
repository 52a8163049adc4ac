#include "jov_view_chart/visuals/jov_visual_icon_table.h"

#include <array>

namespace kw {
namespace {

// Codepoints from the font package's own name table (its scss variables).
constexpr std::array<JovVisualIconTable::Entry, 28> kEntries{{
    {u"close_sharp", 0xE5CD},
    {u"add_sharp", 0xE145},
    {u"flag_sharp", 0xE153},
    {u"arrow_drop_down_sharp", 0xE5C5},
    {u"arrow_drop_up_sharp", 0xE5C7},
    {u"arrow_left_sharp", 0xE5DE},
    {u"arrow_right_sharp", 0xE5DF},
    {u"circle_sharp", 0xEF4A},
    {u"square_sharp", 0xEB36},
    {u"favorite_sharp", 0xE87D},
    {u"grade_sharp", 0xE885},
    {u"thumb_up_off_alt_sharp", 0xE9F3},
    {u"alarm_sharp", 0xE855},
    {u"south_sharp", 0xF1E3},
    {u"north_sharp", 0xF1E0},
    {u"notifications_active_sharp", 0xE7F7},
    {u"sentiment_very_satisfied_sharp", 0xE815},
    {u"workspace_premium_sharp", 0xE7AF},
    {u"sentiment_dissatisfied_sharp", 0xE811},
    {u"chat_bubble_sharp", 0xE0CA},
    {u"place_sharp", 0xE55F},
    {u"upload_sharp", 0xF09B},
    {u"upgrade_sharp", 0xF0FB},
    {u"straight_sharp", 0xEB95},
    {u"download_sharp", 0xF090},
    {u"vertical_align_bottom_sharp", 0xE258},
    {u"vertical_align_top_sharp", 0xE25A},
    {u"label_sharp", 0xE892},
}};

}  // namespace

std::optional<char32_t> JovVisualIconTable::codepoint(QStringView name) {
  // The names with their lengths, counted once: markers look their icon up
  // every frame.
  static const std::array<QStringView, kEntries.size()> names = [] {
    std::array<QStringView, kEntries.size()> views;
    for (size_t i = 0; i < kEntries.size(); ++i) views[i] = QStringView(kEntries[i].name);
    return views;
  }();
  const QStringView trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (size_t i = 0; i < names.size(); ++i) {
    if (trimmed == names[i]) return kEntries[i].codepoint;
  }
  return std::nullopt;
}

std::span<const JovVisualIconTable::Entry> JovVisualIconTable::entries() { return kEntries; }

}  // namespace kw
