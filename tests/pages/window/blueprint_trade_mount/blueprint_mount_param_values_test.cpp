#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"

#include "jov_view_chart/visuals/jov_visual_icon_table.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

BlueprintParamSchema param(QString key, BlueprintParamType type, QString label = {}) {
  BlueprintParamSchema schema;
  schema.key = std::move(key);
  schema.type = type;
  schema.label = std::move(label);
  return schema;
}

TEST(BlueprintMountParamValues, ColourParametersAreTextsNamedAfterAColour) {
  struct Case {
    BlueprintParamSchema param;
    bool colour;
  };
  const Case cases[] = {
      {param("textColor", BlueprintParamType::text), true},
      {param("  LINECOLOR ", BlueprintParamType::text), true},
      {param("fill", BlueprintParamType::text, QStringLiteral(" 填充颜色 ")), true},
      {param("color", BlueprintParamType::select), false},
      {param("color", BlueprintParamType::number), false},
      {param("fill", BlueprintParamType::text, QStringLiteral("Fill")), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isMountColorParam(c.param), c.colour) << c.param.key.toStdString();
}

TEST(BlueprintMountParamValues, TrailingZerosGoOnlyFromPlainDecimals) {
  const std::pair<QString, QString> cases[] = {
      {"", ""},           {"2.000", "2"},   {"0.50", "0.5"},     {"10", "10"},        {"100", "100"},
      {"1.0e10", "1.0e10"}, {"1.50E3", "1.50E3"}, {"3.", "3"},   {"abc", "abc"},      {"0.0000001", "0.0000001"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimBlueprintTrailingZeros(in), out) << in.toStdString();
}

TEST(BlueprintMountParamValues, TheTwentySixShapeIconsComeFromTheChartTable) {
  const QStringList names{
      "close_sharp",        "add_sharp",          "flag_sharp",
      "arrow_drop_down_sharp", "arrow_drop_up_sharp", "arrow_left_sharp",
      "arrow_right_sharp",  "circle_sharp",       "square_sharp",
      "favorite_sharp",     "grade_sharp",        "thumb_up_off_alt_sharp",
      "label_sharp",        "alarm_sharp",        "south_sharp",
      "north_sharp",        "notifications_active_sharp", "sentiment_very_satisfied_sharp",
      "workspace_premium_sharp", "sentiment_dissatisfied_sharp", "chat_bubble_sharp",
      "place_sharp",        "upload_sharp",       "download_sharp",
      "vertical_align_bottom_sharp", "vertical_align_top_sharp"};
  ASSERT_EQ(names.size(), 26);
  for (const QString& name : names) {
    const auto icon = resolveMountShapeIconData(name);
    ASSERT_TRUE(icon) << name.toStdString();
    EXPECT_EQ(icon->codepoint, JovVisualIconTable::codepoint(name).value());
  }
}

TEST(BlueprintMountParamValues, OtherNamesHaveNoShapeIcon) {
  for (const QString name : {"upgrade_sharp", "straight_sharp", "circle", "triangleUp", " flag_sharp",
                              "FLAG_SHARP", ""}) {
    EXPECT_FALSE(resolveMountShapeIconData(name)) << name.toStdString();
  }
}

}  // namespace
}  // namespace kw::test
