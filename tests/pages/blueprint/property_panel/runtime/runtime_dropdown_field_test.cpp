/*
 * Tests the dropdown field used by the runtime rows and the items its menu shows. A tap on the
 * field opens the menu, a pick closes it and hands the option text to the callback, and new
 * options replace value, look and enabled state together. The animation runs on manual time, so
 * the turning arrow can be checked midway. The item builder is tested apart from the field, by
 * making its views directly.
 */
#include "pages/blueprint/property_panel/runtime/runtime_dropdown_field.h"

#include "foundation/scheduler.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

#include <memory>

namespace kw::test {
namespace {

// Sets just the key, type and options. The item tests below pass no options at all, so the text of
// an item comes from the option argument and the key.
BlueprintParamSchema selectParam(QString key, QStringList options) {
  BlueprintParamSchema schema;
  schema.key = std::move(key);
  schema.type = BlueprintParamType::select;
  schema.options = std::move(options);
  return schema;
}

class RuntimeDropdownFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(400, 400);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    // Destroying the window may leave objects queued for deletion; they are flushed here so that
    // none outlives its test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  RuntimeDropdownFieldOptions options(bool enabled = true) {
    const BlueprintParamSchema param = selectParam("side", {"buy", "sell"});
    return {.value = QStringLiteral("buy"),
            .displayText = QStringLiteral("buy"),
            .items = {buildBlueprintDropdownItem(param, "buy"), buildBlueprintDropdownItem(param, "sell")},
            .onSelected = [this](const QString& option) { picked_.push_back(option); },
            .enabled = enabled};
  }
  RuntimeDropdownField* make(RuntimeDropdownFieldOptions options) {
    // The window owns the field through the parent link, so the raw pointer is valid until
    // TearDown and must not be deleted by a test.
    field_ = new RuntimeDropdownField(std::move(options), window_.get());
    field_->setGeometry(20, 20, 240, RuntimeDropdownField::kHeight);
    field_->show();
    testing::pumpEvents(2);
    return field_;
  }
  void tapField() { QTest::mouseClick(field_->label(), Qt::LeftButton, {}, QPoint(4, 4)); }

  ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
  RuntimeDropdownField* field_ = nullptr;
  std::vector<QString> picked_;
};

TEST_F(RuntimeDropdownFieldTest, ATapOpensTheMenuWithAnAccentBorderAndATurningArrow) {
  make(options());
  EXPECT_EQ(field_->height(), RuntimeDropdownField::kHeight);
  EXPECT_EQ(field_->borderColor(), KitColor(KitColorRole::panelBackground));
  tapField();
  ASSERT_TRUE(field_->dropdown()->menu());
  EXPECT_TRUE(field_->isMenuOpen());
  EXPECT_EQ(field_->borderColor(), KitColor(KitColorRole::accent));
  EXPECT_EQ(field_->arrowTurns(), 0);
  // Time stands still until it is advanced, so the arrow is at 0 right after the tap. At 90 ms it
  // lies strictly between 0 and 0.5, and at 180 ms it has reached the half turn.
  time_->advance(90);
  EXPECT_GT(field_->arrowTurns(), 0);
  EXPECT_LT(field_->arrowTurns(), 0.5);
  time_->advance(90);
  EXPECT_EQ(field_->arrowTurns(), 0.5);

  tapField();  // the anchor's press closes the menu
  EXPECT_FALSE(field_->dropdown()->menu());
  EXPECT_FALSE(field_->isMenuOpen());
  EXPECT_EQ(field_->borderColor(), KitColor(KitColorRole::panelBackground));
  time_->advance(RuntimeDropdownField::kArrowTurnMs);
  EXPECT_EQ(field_->arrowTurns(), 0);
}

TEST_F(RuntimeDropdownFieldTest, PickingARowHandsItsOptionTextOnce) {
  make(options());
  tapField();
  ASSERT_TRUE(field_->dropdown()->menu());
  // This is a reference into the open menu. The click below closes that menu, so the rows are not
  // touched afterwards.
  const auto& rows = field_->dropdown()->menu()->rows();
  ASSERT_EQ(rows.size(), 2u);
  QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(picked_, (std::vector<QString>{"sell"}));
  EXPECT_FALSE(field_->dropdown()->menu());
  EXPECT_FALSE(field_->isMenuOpen());
}

TEST_F(RuntimeDropdownFieldTest, ARowWithoutAValuePicksNothing) {
  RuntimeDropdownFieldOptions opts = options();
  // The item has a text to show but a null value. Its row can be clicked, and the field then has
  // no option text to hand on.
  opts.items = {{.value = Value(), .text = QStringLiteral("none")}};
  make(std::move(opts));
  tapField();
  ASSERT_TRUE(field_->dropdown()->menu());
  QTest::mouseClick(field_->dropdown()->menu()->rows()[0], Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(picked_.empty());
}

TEST_F(RuntimeDropdownFieldTest, ADisabledFieldFadesAndIgnoresThePointer) {
  make(options(false));
  // The effect is fetched once and used again after the field is enabled: it is switched off and
  // stays installed, so the pointer remains good.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(field_->graphicsEffect());
  ASSERT_TRUE(fade);
  EXPECT_TRUE(fade->isEnabled());
  EXPECT_DOUBLE_EQ(fade->opacity(), RuntimeDropdownField::kDisabledOpacity);
  EXPECT_TRUE(field_->dropdown()->testAttribute(Qt::WA_TransparentForMouseEvents));
  tapField();
  EXPECT_FALSE(field_->dropdown()->menu());
  EXPECT_FALSE(field_->isMenuOpen());

  field_->setOptions(options(true));
  EXPECT_FALSE(fade->isEnabled());
  EXPECT_FALSE(field_->dropdown()->testAttribute(Qt::WA_TransparentForMouseEvents));
  tapField();
  EXPECT_TRUE(field_->isMenuOpen());
}

TEST_F(RuntimeDropdownFieldTest, TurningDisabledWhileOpenClosesTheMenuAndItsLook) {
  make(options());
  tapField();
  ASSERT_TRUE(field_->isMenuOpen());
  // New options may arrive while the menu is open. Turning disabled has to close it and reset the
  // border, or a menu would hang on a field that takes no input.
  field_->setOptions(options(false));
  EXPECT_FALSE(field_->dropdown()->menu());
  EXPECT_FALSE(field_->isMenuOpen());
  EXPECT_EQ(field_->borderColor(), KitColor(KitColorRole::panelBackground));
  // Calls the dropdown's callback directly, as a pick that arrives late would. The check for the
  // enabled state therefore has to sit in the callback too, and not just in the handling of the
  // pointer.
  field_->dropdown()->options().onChanged(Value(QStringLiteral("sell")));
  EXPECT_TRUE(picked_.empty()) << "a disabled field hands nothing on";
}

TEST_F(RuntimeDropdownFieldTest, TheTextIsDimmedWithoutAValueAndALeadingViewReplacesIt) {
  RuntimeDropdownFieldOptions opts = options();
  opts.value = std::nullopt;
  opts.displayText = QStringLiteral("please_select");
  make(std::move(opts));
  EXPECT_EQ(field_->label()->text(), "please_select") << "shown as handed over, not looked up again";
  EXPECT_EQ(field_->label()->options().color, KitColor(KitColorRole::secondaryText));

  RuntimeDropdownFieldOptions withValue = options();
  // The function makes a new widget for the field, which shows it in place of the label. The
  // colour of the hidden label still follows the value.
  withValue.leading = [] { return IconWidget::glyph(IconGlyph::close(), 16); };
  field_->setOptions(std::move(withValue));
  EXPECT_EQ(field_->label()->options().color, KitColor(KitColorRole::strongText));
  ASSERT_TRUE(field_->leadingView());
  EXPECT_TRUE(field_->leadingView()->isVisible());
  EXPECT_FALSE(field_->label()->isVisible());
  const QPointer<QWidget> first = field_->leadingView();

  field_->setOptions(options());
  // The dropped view may go through deleteLater. After this flush the QPointer is null, which
  // shows that the widget was destroyed and not merely hidden.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first) << "the leading view goes with the update that drops it";
  EXPECT_FALSE(field_->leadingView());
  EXPECT_TRUE(field_->label()->isVisible());
}

TEST(BlueprintDropdownItem, ShapeIconsShowTheIconOtherOptionsTheirTextAndNote) {
  ScopedLocale english(kLocaleEnUs);
  const AppDropdownItem icon = buildBlueprintDropdownItem(selectParam("shape", {}), "flag_sharp");
  EXPECT_EQ(icon.value, Value(QStringLiteral("flag_sharp")));
  // view() returns a widget without a parent here, so the test has to own it.
  std::unique_ptr<QWidget> iconView(icon.view());
  EXPECT_TRUE(iconView->findChild<IconWidget*>());
  EXPECT_FALSE(iconView->findChild<TextWidget*>());

  const AppDropdownItem glyph = buildBlueprintDropdownItem(selectParam("shape", {}), "triangleUp");
  std::unique_ptr<QWidget> glyphView(glyph.view());
  // findChildren lists direct children in the order they were added, so the option text comes
  // first and the note second.
  const auto texts = glyphView->findChildren<TextWidget*>();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0]->text(), "triangleUp ▲");
  EXPECT_EQ(texts[1]->text(), "Current shape preview: ▲");
  EXPECT_EQ(texts[1]->options().maxLines, 2);
  EXPECT_LT(*texts[1]->options().size, *texts[0]->options().size);
  EXPECT_TRUE(texts[1]->graphicsEffect()) << "the note is dimmer";

  const AppDropdownItem pane = buildBlueprintDropdownItem(selectParam("pane", {}), "volume");
  std::unique_ptr<QWidget> paneView(pane.view());
  ASSERT_EQ(paneView->findChildren<TextWidget*>().size(), 2);
  EXPECT_EQ(paneView->findChildren<TextWidget*>()[1]->text(), "Show in the volume area.");

  // An option text that happens to be a translation key stays as written.
  const AppDropdownItem plain = buildBlueprintDropdownItem(selectParam("side", {}), "cancel");
  std::unique_ptr<QWidget> plainView(plain.view());
  const auto plainTexts = plainView->findChildren<TextWidget*>();
  ASSERT_EQ(plainTexts.size(), 1);
  EXPECT_EQ(plainTexts[0]->text(), "cancel");
}

}  // namespace
}  // namespace kw::test
