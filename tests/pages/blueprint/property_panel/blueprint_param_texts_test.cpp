/*
 * Checks the texts that a blueprint parameter panel shows: the display form of a value, the notes
 * and glyphs of select options, the fallback descriptions and the help line that joins them. Most
 * tests walk a table of cases and print the failing value or key beside a mismatch. Notes,
 * descriptions and help lines depend on the current locale, so their tests hold a ScopedLocale
 * while they call the functions. The schemas come from two small builders, so a case states just
 * the key, type, label and description that matter to it.
 */
#include "pages/blueprint/property_panel/blueprint_param_texts.h"

#include "kit/widgets/icons/icon_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

// Sets these four fields and leaves the rest of the schema, such as options and defaultValue, at
// its defaults. A case that gives no label or description therefore stands for a parameter that
// declares none.
BlueprintParamSchema param(QString key, BlueprintParamType type, QString label = {}, QString description = {}) {
  BlueprintParamSchema schema;
  schema.key = std::move(key);
  schema.type = type;
  schema.label = std::move(label);
  schema.description = std::move(description);
  return schema;
}

// The key is what makes this a shape parameter. A select named marker with the same option circle
// gets no glyph in the tests below.
BlueprintParamSchema shape() { return param("shape", BlueprintParamType::select, "Shape"); }

TEST(BlueprintParamTexts, DisplayTextByType) {
  struct Case {
    BlueprintParamType type;
    Value value;
    QString text;
  };
  const Case cases[] = {
      {BlueprintParamType::number, Value(2.0), "2"},
      {BlueprintParamType::number, Value(0.50), "0.5"},
      {BlueprintParamType::number, Value(1e-7), "0.0000001"},
      {BlueprintParamType::number, Value(-3.25), "-3.25"},
      {BlueprintParamType::integer, Value(qint64{12}), "12"},
      {BlueprintParamType::number, Value(QStringLiteral("abc")), "abc"},
      {BlueprintParamType::number, Value(QStringLiteral("1.500")), "1.5"},
      {BlueprintParamType::number, Value(), ""},
      {BlueprintParamType::text, Value(), ""},
      {BlueprintParamType::boolType, Value(true), "true"},
      {BlueprintParamType::boolType, Value(false), "false"},
      {BlueprintParamType::text, Value(QStringLiteral(" spaced ")), " spaced "},
      {BlueprintParamType::select, Value(QStringLiteral("limit")), "limit"},
      {BlueprintParamType::text, Value(2.0), "2.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatBlueprintParamDisplayText(param("p", c.type), c.value), c.text) << c.text.toStdString();
  }
}

TEST(BlueprintParamTexts, ShapeGlyphsOnlyForTheMarkerNames) {
  const std::pair<QString, QString> glyphs[] = {
      {"circle", "○"},  {"square", "□"},  {"diamond", "◆"},   {"triangleUp", "▲"}, {"triangleDown", "▼"},
      {"arrowUp", "↑"}, {"arrowDown", "↓"}, {"labelUp", "⬒"}, {"labelDown", "⬓"},  {"flag", "⚑"},
  };
  for (const auto& [value, glyph] : glyphs) EXPECT_EQ(resolveBlueprintShapeGlyph(value), glyph);
  // Near misses of marker names: another case, a trailing space, the names ending in _sharp, and
  // the empty text. The glyph lookup neither trims nor folds case, so each of them must yield no
  // glyph at all.
  for (const QString value : {"Circle", "circle ", "flag_sharp", "circle_sharp", ""}) {
    EXPECT_FALSE(resolveBlueprintShapeGlyph(value)) << value.toStdString();
  }
}

// Indicator panes count from zero in the value and from one in the text, so indicator:0 reads as
// pane 1 and indicator:1 as pane 2. A value outside the known ones, such as indicator:2, or one in
// another case, such as Main, has an empty note in both languages.
TEST(BlueprintParamTexts, PaneAndLayerNotesInBothLanguages) {
  struct Case {
    QString key;
    QString value;
    QString english;
    QString chinese;
  };
  const Case cases[] = {
      {"pane", "main", "Show on the main price pane.", "显示在主价格面板。"},
      {"pane", "chart", "Show in the main chart area, suitable for displaying with price.",
       "显示在图表主区域,适合与价格同区展示。"},
      {"pane", "volume", "Show in the volume area.", "显示在成交量区域。"},
      {"pane", "indicator:0", "Show in indicator pane 1.", "显示在第 1 个独立指标面板。"},
      {"pane", "indicator:1", "Show in indicator pane 2.", "显示在第 2 个独立指标面板。"},
      {"pane", "indicator:2", "", ""},
      {"pane", "Main", "", ""},
      {"layer", "background", "Draw at the very bottom layer, suitable for background fills and large-area padding.",
       "绘制在最底层,适合背景底色和大面积铺底。"},
      {"layer", "underlay", "Draw under main chart elements, suitable for channels and band fills.",
       "绘制在主图元素下方,适合通道、带状填充等辅助层。"},
      {"layer", "overlay", "Draw on the same layer as price/K-lines, suitable for indicators and regular markers.",
       "绘制在价格/K线同层,适合指标线、普通标记。"},
      {"layer", "annotation", "Draw on the top layer, suitable for text, tips, and emphasized markers.",
       "绘制在最上层,适合文字、提示和强调标记。"},
      {"layer", "top", "", ""},
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    // The guard lives for one pass of the outer loop, so each pass runs the whole table under its
    // own language.
    ScopedLocale scoped(locale);
    for (const Case& c : cases) {
      const QString expected = locale == kLocaleEnUs ? c.english : c.chinese;
      // The key column picks the direct function for the row. The general lookup is then asked
      // with the same key and value and must arrive at the same note.
      const QString direct =
          c.key == "pane" ? resolveBlueprintPaneOptionNote(c.value) : resolveBlueprintLayerOptionNote(c.value);
      EXPECT_EQ(direct, expected) << c.value.toStdString();
      EXPECT_EQ(resolveBlueprintOptionNote(param(c.key, BlueprintParamType::select), c.value), expected);
    }
  }
}

// The key is trimmed and lower-cased before it chooses the kind of note, so " Pane " and "LAYER"
// both work. The option value gets no such help, as the row with Main in the table above shows.
TEST(BlueprintParamTexts, OptionNoteFollowsTheTrimmedLowerCasedKey) {
  ScopedLocale english(kLocaleEnUs);
  EXPECT_EQ(resolveBlueprintOptionNote(param(" Pane ", BlueprintParamType::select), "main"),
            "Show on the main price pane.");
  EXPECT_EQ(resolveBlueprintOptionNote(param("LAYER", BlueprintParamType::select), "overlay"),
            "Draw on the same layer as price/K-lines, suitable for indicators and regular markers.");
  EXPECT_EQ(resolveBlueprintOptionNote(shape(), "triangleUp"), "Current shape preview: ▲");
  // A shape option without a glyph has nothing to preview, so the whole note stays empty and no
  // bare prefix is left over.
  EXPECT_EQ(resolveBlueprintOptionNote(shape(), "flag_sharp"), "");
  // The value main has a note only under the pane key; under side it is an ordinary option.
  EXPECT_EQ(resolveBlueprintOptionNote(param("side", BlueprintParamType::select), "main"), "");
  // This guard takes over while the English one is still alive. Locals are destroyed in reverse
  // order, so the Chinese guard ends first.
  ScopedLocale chinese(kLocaleZhCn);
  EXPECT_EQ(resolveBlueprintOptionNote(shape(), "flag"), "当前图形预览:⚑");
}

// Three outcomes depend on the key. A shape option gets its glyph after a space, or stays bare
// when it has none. Options of orderType and qtyMode are replaced by a readable word, so limit
// becomes Limit. With any other key tested here the option itself is shown, without its outer
// spaces.
TEST(BlueprintParamTexts, OptionDisplayText) {
  EXPECT_EQ(resolveBlueprintOptionDisplayText(shape(), "triangleUp"), "triangleUp ▲");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(param(" SHAPE", BlueprintParamType::select), "circle"), "circle ○");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(shape(), "flag_sharp"), "flag_sharp");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(param("marker", BlueprintParamType::select), "circle"), "circle");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(param("orderType", BlueprintParamType::select), "limit"), "Limit");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(param("qtyMode", BlueprintParamType::select), "percent"), "Percent");
  EXPECT_EQ(resolveBlueprintOptionDisplayText(param("side", BlueprintParamType::select), " buy "), "buy");
}

TEST(BlueprintParamTexts, ShapeIconPreviewOnlyForShapeIconNames) {
  // The returned widget belongs to the caller, so the test holds it in a unique_ptr to have it
  // deleted.
  const std::unique_ptr<QWidget> preview(buildBlueprintShapeIconPreview(shape(), "flag_sharp"));
  ASSERT_TRUE(preview);
  const auto* icon = preview->findChild<IconWidget*>();
  ASSERT_TRUE(icon);
  // Comparing with the data that the mount page resolves for the same name ties the preview to
  // that table, so the two cannot drift apart unnoticed.
  EXPECT_EQ(icon->options().icon, resolveMountShapeIconData("flag_sharp"));
  EXPECT_TRUE(std::unique_ptr<QWidget>(buildBlueprintShapeIconPreview(shape(), "vertical_align_top_sharp")));
  EXPECT_TRUE(std::unique_ptr<QWidget>(
      buildBlueprintShapeIconPreview(param(" Shape ", BlueprintParamType::select), "circle_sharp")));
  // Glyph names and icon names are separate sets: triangleUp is previewed as a character in the
  // option text, circle_sharp as an icon widget. A null result here leaves nothing to delete.
  EXPECT_FALSE(buildBlueprintShapeIconPreview(shape(), "triangleUp"));
  EXPECT_FALSE(buildBlueprintShapeIconPreview(shape(), ""));
  EXPECT_FALSE(buildBlueprintShapeIconPreview(param("icon", BlueprintParamType::select), "flag_sharp"));
}

// The order of the rules decides the text. Well-known keys come first, trimmed and without regard
// to case, so " zIndex " and BarsAgo get their own sentences. Next comes the colour hint, and last
// a sentence built from the type and the label. The hint is for text parameters: a select with the
// key color falls through to "Select Colour." The key fill gets the hint with 填充颜色 as its label,
// in both languages. A label goes in untrimmed, which is why " Period " leaves two spaces in the
// English sentence.
TEST(BlueprintParamTexts, FallbackDescriptionInOrder) {
  struct Case {
    BlueprintParamSchema param;
    QString english;
    QString chinese;
  };
  const Case cases[] = {
      {param("pane", BlueprintParamType::select, "Pane"),
       "Specify drawing to the main pane, volume pane, or an independent indicator pane.",
       "指定绘制到主图、成交量区或独立指标面板。"},
      {param("visible", BlueprintParamType::boolType, "Visible"),
       "Control whether the current node participates in chart rendering.", "控制当前节点是否参与图表绘制。"},
      {param(" zIndex ", BlueprintParamType::integer, "Z"),
       "Controls front-to-back order within the same render layer. Larger values appear on top.",
       "同一渲染层内的前后顺序,值越大越靠上。"},
      {param("layer", BlueprintParamType::select, "Layer"),
       "Controls whether visual elements are drawn on the background, underlay, overlay, or annotation layer.",
       "控制视觉元素绘制在背景、主图下层、同层还是注释层。"},
      {shape(), "Select the shape marker to draw on the chart.", "选择要在图表上绘制的形状标记。"},
      {param("BarsAgo", BlueprintParamType::integer, "Bars"),
       "Offset bars backward relative to the current K-line. 0 means the current bar.",
       "相对当前K线向前偏移的根数,0 表示当前K线。"},
      {param("textFallback ", BlueprintParamType::text, "Fallback"),
       "Fallback content used when the text input is empty.", "当文本输入为空时使用的默认内容。"},
      {param("textColor", BlueprintParamType::text, "Text colour"),
       "Supports hexadecimal color values and can also use the color picker.",
       "支持十六进制颜色值,也可直接使用颜色选择器。"},
      {param("fill", BlueprintParamType::text, "填充颜色"),
       "Supports hexadecimal color values and can also use the color picker.",
       "支持十六进制颜色值,也可直接使用颜色选择器。"},
      {param("color", BlueprintParamType::select, "Colour"), "Select Colour.", "选择Colour。"},
      {param("period", BlueprintParamType::number, " Period "), "Enter a value for  Period .", "输入 Period 数值。"},
      {param("count", BlueprintParamType::integer, "Count"), "Enter a value for Count.", "输入Count数值。"},
      {param("enabled", BlueprintParamType::boolType, "Enabled"), "Enable or disable Enabled.", "开启或关闭Enabled。"},
      {param("title", BlueprintParamType::text, "Title"), "Enter content for Title.", "输入Title内容。"},
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    ScopedLocale scoped(locale);
    for (const Case& c : cases) {
      EXPECT_EQ(resolveBlueprintGenericParamDescription(c.param), locale == kLocaleEnUs ? c.english : c.chinese)
          << c.param.key.toStdString();
    }
  }
}

// The base is the schema's own description, trimmed, or the fallback description when that is
// blank. The option note follows after "Current:" if there is one. For pane with indicator:1 the
// line ends in "Current: Show in indicator pane 2."; for layer with the unknown value middle, or a
// blank one, the base stands alone.
TEST(BlueprintParamTexts, HelpLineJoinsBaseAndNote) {
  ScopedLocale english(kLocaleEnUs);
  struct Case {
    BlueprintParamSchema param;
    QString value;
    QString help;
  };
  const Case cases[] = {
      {shape(), "triangleUp",
       "Select the shape marker to draw on the chart. Current: Current shape preview: ▲"},
      {shape(), "flag_sharp", "Select the shape marker to draw on the chart."},
      {param("pane", BlueprintParamType::select, "Pane"), "indicator:1",
       "Specify drawing to the main pane, volume pane, or an independent indicator pane. Current: Show in "
       "indicator pane 2."},
      {param("layer", BlueprintParamType::select, "Layer"), "middle",
       "Controls whether visual elements are drawn on the background, underlay, overlay, or annotation layer."},
      {param("layer", BlueprintParamType::select, "Layer"), "", 
       "Controls whether visual elements are drawn on the background, underlay, overlay, or annotation layer."},
      {param("layer", BlueprintParamType::select, "Layer"), "  ",
       "Controls whether visual elements are drawn on the background, underlay, overlay, or annotation layer."},
      {param("pane", BlueprintParamType::select, "Pane", "  Where it draws.  "), "main",
       "Where it draws. Current: Show on the main price pane."},
      {param("period", BlueprintParamType::number, "Period", "   "), "14", "Enter a value for Period."},
      {param("period", BlueprintParamType::number, "Period", "Bars to average."), "14", "Bars to average."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveBlueprintParamHelpText(c.param, c.value), c.help) << c.value.toStdString();
  }
}

// The joining word is translated along with both halves, and a space still separates the base from
// it. The missing label does not matter, because the pane description does not use one.
TEST(BlueprintParamTexts, HelpLineInChinese) {
  ScopedLocale chinese(kLocaleZhCn);
  EXPECT_EQ(resolveBlueprintParamHelpText(param("pane", BlueprintParamType::select), "main"),
            "指定绘制到主图、成交量区或独立指标面板。 当前:显示在主价格面板。");
}

// A select shows a stored value only if it is among the options, and otherwise the first option:
// with buy and sell, hold shows as buy.
TEST(BlueprintParamTexts, ShownValueOfSelectsAndSwitches) {
  BlueprintParamSchema select = param("side", BlueprintParamType::select);
  select.options = {"buy", "sell"};
  EXPECT_EQ(shownBlueprintParamValue(select, "sell"), "sell");
  EXPECT_EQ(shownBlueprintParamValue(select, "hold"), "buy");
  EXPECT_EQ(shownBlueprintParamValue(select, ""), "buy");
  // Without options there is no first one to fall back to, so the stored text is shown unchanged.
  EXPECT_EQ(shownBlueprintParamValue(param("side", BlueprintParamType::select), "hold"), "hold");
  const BlueprintParamSchema toggle = param("on", BlueprintParamType::boolType);
  EXPECT_EQ(shownBlueprintParamValue(toggle, "true"), "true");
  // Only the exact text true turns the switch on; another case or the empty text counts as off.
  EXPECT_EQ(shownBlueprintParamValue(toggle, "True"), "false");
  EXPECT_EQ(shownBlueprintParamValue(toggle, ""), "false");
  EXPECT_EQ(shownBlueprintParamValue(param("n", BlueprintParamType::number), "2"), "2");
}

}  // namespace
}  // namespace kw::test
