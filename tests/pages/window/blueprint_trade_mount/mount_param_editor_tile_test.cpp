// The trade-mount window's parameter tiles by type: switch, colour button,
// select with shape previews, number and text fields.
#include "pages/window/blueprint_trade_mount/widgets/mount_param_editor_tile.h"

#include "foundation/scheduler.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_panel.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_mount_param_values.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_color_picker_button.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_field.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_param_setting_row.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace kw::test {
namespace {

using detail::MountParamEditorTile;
using Kind = BlueprintParamEditorKind;

// Wraps a schema as an option whose value is the schema's default. param is moved last, because
// the label and the default are read from it first.
BlueprintProjectParameterOption optionOf(BlueprintParamSchema param, QString description = {}) {
  BlueprintProjectParameterOption option;
  option.nodeId = QStringLiteral("n1");
  option.label = param.label;
  option.description = std::move(description);
  option.value = param.defaultValue;
  option.param = std::move(param);
  return option;
}

BlueprintParamSchema schema(QString key, BlueprintParamType type, QString label = QStringLiteral("Label")) {
  BlueprintParamSchema param;
  param.key = std::move(key);
  param.label = std::move(label);
  param.type = type;
  return param;
}

// Fixture with one tile at a time. tile_ is a QPointer, so it turns null when the window deletes
// the tile, while reported_ collects the texts of all tiles a test makes.
class MountParamEditorTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(450, 500);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The previous tile is deleted first, which does nothing on the first call, when tile_ is null.
  // Reports from earlier tiles stay in reported_.
  MountParamEditorTile* make(BlueprintProjectParameterOption option, Value value) {
    delete tile_;
    tile_ = new MountParamEditorTile(std::move(option), std::move(value), record(), window_.get());
    tile_->setGeometry(10, 10, 420, 120);
    tile_->show();
    testing::pumpEvents(2);
    return tile_;
  }
  // Each call builds a fresh callback, and they all append to the same list, so a test sees every
  // report in order.
  KitAction<QString> record() {
    return [this](const QString& text) { reported_.push_back(text); };
  }

  ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
  QPointer<MountParamEditorTile> tile_;
  std::vector<QString> reported_;
};

TEST_F(MountParamEditorTileTest, EachTypeGetsItsEditor) {
  // A select whose key would otherwise name a colour: with the select type and an option, it must
  // still get the dropdown.
  BlueprintParamSchema select = schema("lineColor", BlueprintParamType::select);
  select.options = {"a"};
  struct Case {
    BlueprintParamSchema param;
    Kind kind;
  };
  // A text parameter becomes a colour either by its key, matched without outer spaces and case, or
  // by its label, as the third case shows with a plain key. A select without options gets a hint
  // in place of a dropdown.
  const Case cases[] = {
      {schema("enabled", BlueprintParamType::boolType), Kind::toggle},
      {schema(" LineColor ", BlueprintParamType::text), Kind::color},
      {schema("fill", BlueprintParamType::text, "线条颜色"), Kind::color},
      {select, Kind::select},
      {schema("side", BlueprintParamType::select), Kind::noOptions},
      {schema("period", BlueprintParamType::integer), Kind::number},
      {schema("note", BlueprintParamType::text), Kind::text},
  };
  for (const Case& c : cases) {
    make(optionOf(c.param), Value());
    EXPECT_EQ(tile_->kind(), c.kind) << c.param.key.toStdString();
    // Exactly one of the five accessors may be non-null for a tile, so each is compared with the
    // expected kind. Number and text share the input.
    EXPECT_EQ(tile_->toggle() != nullptr, c.kind == Kind::toggle);
    EXPECT_EQ(tile_->colorButton() != nullptr, c.kind == Kind::color);
    EXPECT_EQ(tile_->dropdown() != nullptr, c.kind == Kind::select);
    EXPECT_EQ(tile_->noOptionsHint() != nullptr, c.kind == Kind::noOptions);
    EXPECT_EQ(tile_->input() != nullptr, c.kind == Kind::number || c.kind == Kind::text);
  }
  EXPECT_EQ(tile_->noOptionsHint(), nullptr);
  make(optionOf(schema("side", BlueprintParamType::select)), Value());
  EXPECT_EQ(tile_->noOptionsHint()->text()->text(), "No available options");
}

TEST_F(MountParamEditorTileTest, ASwitchShowsOnlyTheTextTrueAsOnAndReportsTrueOrFalse) {
  // The description carries outer spaces to show that the tile trims it.
  make(optionOf(schema("enabled", BlueprintParamType::boolType, "Enabled"), "  Trade only when on  "),
       Value(QStringLiteral("true")));
  EXPECT_TRUE(tile_->toggle()->options().value);
  EXPECT_EQ(tile_->settingRow()->label()->text(), "Enabled");
  EXPECT_EQ(tile_->settingRow()->description()->text(), "Trade only when on");
  // The click aims at the centre of the drawn switch, since the widget can be larger than the part
  // that reacts.
  QTest::mouseClick(tile_->toggle(), Qt::LeftButton, {}, tile_->toggle()->switchRect().center().toPoint());
  EXPECT_EQ(reported_, (std::vector<QString>{"false"}));

  // setInputs updates the tile in place. A null value shows as off, so the next click reports
  // "true".
  tile_->setInputs(optionOf(schema("enabled", BlueprintParamType::boolType)), Value(), record());
  EXPECT_FALSE(tile_->toggle()->options().value);
  QTest::mouseClick(tile_->toggle(), Qt::LeftButton, {}, tile_->toggle()->switchRect().center().toPoint());
  EXPECT_EQ(reported_.back(), "true");
}

// Values are read with or without "#". Six digits count as opaque, so 12AB34 becomes 0xFF12AB34,
// while eight digits start with alpha: #00FF0000 is fully transparent and gets the block mark.
TEST_F(MountParamEditorTileTest, TheColourButtonShowsTheResolvedColourAndReportsAConfirmedOne) {
  BlueprintParamSchema param = schema("lineColor", BlueprintParamType::text, "Line colour");
  make(optionOf(param), Value(QStringLiteral("#00FF0000")));
  EXPECT_TRUE(tile_->colorButton()->showsBlockMark());
  tile_->setInputs(optionOf(param), Value(QStringLiteral("12AB34")), record());
  EXPECT_EQ(tile_->colorButton()->shownColor().rgba(), 0xFF12AB34u);
  EXPECT_FALSE(tile_->colorButton()->showsBlockMark());
  tile_->setInputs(optionOf(param), Value(QStringLiteral("")), record());
  EXPECT_EQ(tile_->colorButton()->shownColor().rgba(), 0xFFFF5714u);
  // Showing a value, even one that had to be resolved first, must not report anything; reports
  // come from the user alone.
  EXPECT_TRUE(reported_.empty());

  ColorPickerDropdown* picker = tile_->colorButton()->picker();
  EXPECT_EQ(picker->options().title, "Line colour");
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_TRUE(picker->isOpen());
  ColorPickerPanel* panel = picker->panel();
  // The panel opens 8 under the button, centred on it.
  const QRect button(tile_->colorButton()->mapTo(tile_->window(), QPoint(0, 0)), tile_->colorButton()->size());
  // Both rectangles are taken in the window's coordinates, because button and panel have different
  // parents.
  const QRect shown(panel->mapTo(tile_->window(), QPoint(0, 0)), panel->size());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
  // the gap.
  EXPECT_EQ(shown.top(), button.bottom() + 1 + ColorPickerDropdown::kPanelGap);
  // The colour is put in through the panel's options instead of a drag over the picker. Nothing is
  // reported until the confirm button's queued tap runs, and then the text is written with alpha
  // first.
  ColorPickerPanelOptions red = panel->options();
  red.color = QColor(Qt::red);
  panel->setOptions(red);
  QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
  time_->runPending();
  EXPECT_EQ(reported_, (std::vector<QString>{"#FFFF0000"}));
}

// "hold" is not among the options, so the field falls back to "buy" for display alone. The stored
// value is not corrected silently: the first report comes with the pick of "sell".
TEST_F(MountParamEditorTileTest, AnUnknownSelectValueShowsTheFirstOptionUntilTheUserPicks) {
  BlueprintParamSchema param = schema("side", BlueprintParamType::select);
  param.options = {"buy", "sell"};
  make(optionOf(param), Value(QStringLiteral("hold")));
  detail::MountDropdownField* field = tile_->dropdown();
  EXPECT_EQ(field->options().value, QStringLiteral("buy"));
  EXPECT_TRUE(field->options().enabled);
  // The field keeps the raw value "buy" and translates just what it shows, so a pick reports the
  // untranslated option.
  EXPECT_EQ(field->select()->displayText(), "Buy") << "shown translated";
  EXPECT_TRUE(reported_.empty());
  QTest::mouseClick(field->select()->field(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(field->select()->dropdown()->menu());
  QTest::mouseClick(field->select()->dropdown()->menu()->rows()[1], Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(reported_, (std::vector<QString>{"sell"}));
}

// The key is matched without outer spaces and case, but the option name is not: "circle_sharp" has
// a glyph and "Circle_sharp" stays plain text.
TEST_F(MountParamEditorTileTest, AShapeNameShowsItsGlyphOnlyWhenItMatchesExactly) {
  BlueprintParamSchema param = schema(" Shape ", BlueprintParamType::select);
  param.options = {"circle_sharp", "Circle_sharp"};
  make(optionOf(param), Value(QStringLiteral("circle_sharp")));
  auto* icon = qobject_cast<IconWidget*>(tile_->dropdown()->select()->field()->valueView()->findChild<IconWidget*>());
  ASSERT_NE(icon, nullptr) << "the closed field shows the circle";
  EXPECT_EQ(icon->options().icon, resolveMountShapeIconData("circle_sharp"));
  const AppDropdownItem item = detail::buildMountSelectDropdownItem(param, "circle_sharp");
  // view() builds a new widget without a parent here, so the test has to own and delete it.
  std::unique_ptr<QWidget> row(item.view());
  EXPECT_NE(row->findChild<IconWidget*>(), nullptr);

  tile_->setInputs(optionOf(param), Value(QStringLiteral("Circle_sharp")), record());
  EXPECT_EQ(tile_->dropdown()->select()->field()->valueView()->findChild<IconWidget*>(), nullptr);
  EXPECT_EQ(tile_->dropdown()->select()->displayText(), "Circle_sharp");
  std::unique_ptr<QWidget> text(detail::buildMountSelectDropdownItem(param, "Circle_sharp").view());
  ASSERT_NE(qobject_cast<TextWidget*>(text.get()), nullptr);
  EXPECT_EQ(qobject_cast<TextWidget*>(text.get())->text(), "Circle_sharp");
}

TEST_F(MountParamEditorTileTest, NumbersShowTrimmedAndTypingIsNeverOverwritten) {
  BlueprintParamSchema param = schema("size", BlueprintParamType::number);
  // Whole numbers lose their fraction, and a tiny number is written out in decimals, not with an
  // exponent. A null value leaves the field empty.
  const std::pair<Value, QString> shown[] = {
      {Value(1.5), "1.5"}, {Value(2.0), "2"}, {Value(1e-7), "0.0000001"}, {Value(), ""}};
  for (const auto& [value, text] : shown) {
    make(optionOf(param), value);
    EXPECT_EQ(tile_->textController()->text(), text);
  }
  make(optionOf(param, "Order size"), Value(1.5));
  EXPECT_EQ(tile_->input()->options().keyboardType, InputKeyboardType::number(true, true));
  EXPECT_EQ(tile_->description()->text(), "Order size");
  QLineEdit* editor = tile_->input()->lineEditor();
  editor->setFocus();
  ASSERT_TRUE(tile_->textFocusNode()->hasFocus());
  editor->selectAll();
  QTest::keyClicks(editor, "1.");
  // Each keystroke reports the whole text so far, including the unfinished "1.".
  EXPECT_EQ(reported_, (std::vector<QString>{"1", "1."}));
  // 1.0 would format as "1" and take away the dot the user has just typed, so the tile leaves the
  // text alone while the field has focus. Return reports it unchanged as well.
  tile_->setInputs(optionOf(param), Value(1.0), record());
  EXPECT_EQ(tile_->textController()->text(), "1.");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(reported_.back(), "1.");

  // Once focus is gone, the same inputs replace the text with the formatted "1".
  tile_->textFocusNode()->unfocus();
  ASSERT_FALSE(tile_->textFocusNode()->hasFocus());
  tile_->setInputs(optionOf(param), Value(1.0), record());
  EXPECT_EQ(tile_->textController()->text(), "1");
}

}  // namespace
}  // namespace kw::test
