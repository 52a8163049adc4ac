/*
 * Checks how a colour parameter is resolved, shown and edited. The first test calls the resolver
 * over pairs of value and default. The others put a field into a shown window, click its picker or
 * clear button and read the texts that its callback collects. Clicks are followed by runPending on
 * the manual time before the result is read. The tests also play the field's owner by handing it a
 * new schema, value and callback through setValue.
 */
#include "pages/blueprint/property_panel/param_editors/blueprint_color_editor_field.h"

#include "foundation/scheduler.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_panel.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QTest>

#include <memory>

namespace kw::test {
namespace {

// Colours are held in text parameters. The label matters as well, since it turns up as the title
// of the picker.
BlueprintParamSchema colorParam(Value defaultValue) {
  BlueprintParamSchema schema;
  schema.key = QStringLiteral("textColor");
  schema.label = QStringLiteral("Text colour");
  schema.type = BlueprintParamType::text;
  schema.defaultValue = std::move(defaultValue);
  return schema;
}

// The value wins if it parses, then the default, then the accent 0xFFFF5714. Six digits get full
// alpha, so #123456 becomes 0xFF123456; eight digits start with the alpha, so 0x80abcdef keeps
// 0x80. The prefix may be # or 0x or absent. A colour name, five digits or a value that is not
// text does not parse. The row with ff5714 equals the accent, but its green default proves that
// the value was read.
TEST(BlueprintEditorColor, TheValueThenTheDefaultThenTheAccent) {
  struct Case {
    Value value;
    Value defaultValue;
    QRgb color;
  };
  const Case cases[] = {
      {Value(QStringLiteral("#123456")), Value(), 0xFF123456},
      {Value(QStringLiteral(" 0x80abcdef ")), Value(), 0x80ABCDEF},
      {Value(QStringLiteral("ff5714")), Value(QStringLiteral("#00FF00")), 0xFFFF5714},
      {Value(QStringLiteral("")), Value(QStringLiteral("#FF00FF00")), 0xFF00FF00},
      {Value(QStringLiteral("red")), Value(QStringLiteral("0x2000FF00")), 0x2000FF00},
      {Value(), Value(QStringLiteral("#12345")), 0xFFFF5714},
      {Value(qint64{5}), Value(true), 0xFFFF5714},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveBlueprintEditorColor(colorParam(c.defaultValue), c.value).rgba(), c.color)
        << textForm(c.value).toStdString();
  }
}

class BlueprintColorEditorFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 700);
    // A child widget counts as visible only while its window is shown, and the tests of the clear
    // button rely on that.
    window_->show();
  }
  // Deleting the window deletes the field as its child. Running the deferred deletions afterwards
  // keeps objects passed to deleteLater from reaching into the next test.
  void TearDown() override {
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  BlueprintColorEditorField* make(Value value, Value defaultValue = Value(QStringLiteral("#FF00FF00"))) {
    // The window owns the field, so field_ is a plain pointer that must not be used once the
    // window is gone.
    field_ = new BlueprintColorEditorField(colorParam(std::move(defaultValue)), std::move(value),
                                           [this](const QString& text) { written_.push_back(text); }, window_.get());
    field_->setGeometry(20, 20, 260, BlueprintColorEditorField::kHeight);
    field_->show();
    testing::pumpEvents(2);
    return field_;
  }

  // Members are built in this order, so the locale and the manual time are in place before a
  // window or field exists.
  ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  std::unique_ptr<QWidget> window_;
  BlueprintColorEditorField* field_ = nullptr;
  std::vector<QString> written_;
};

TEST_F(BlueprintColorEditorFieldTest, AValueShowsItsSwatchItsUpperCasedTextAndAClearButton) {
  make(Value(QStringLiteral(" #80abcdef ")));
  EXPECT_EQ(field_->swatchColor().rgba(), 0x80ABCDEFu);
  EXPECT_EQ(field_->label()->text(), "#80ABCDEF");
  EXPECT_TRUE(field_->clearButton()->isVisible());
  EXPECT_EQ(field_->picker()->options().color.rgba(), 0x80ABCDEFu);
  EXPECT_EQ(field_->picker()->options().title, "Text colour");
}

TEST_F(BlueprintColorEditorFieldTest, PickingAColourWritesItsArgbText) {
  make(Value(QStringLiteral("#FF123456")));
  QTest::mouseClick(field_->picker(), Qt::LeftButton);
  ASSERT_TRUE(field_->picker()->isOpen());
  ColorPickerPanel* panel = field_->picker()->panel();
  QTest::mouseClick(panel->picker()->swatches()[0], Qt::LeftButton);
  QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
  time_->runPending();
  // The two clicks produce one write, in eight upper-case digits with the alpha first.
  EXPECT_EQ(written_, (std::vector<QString>{"#FF292929"}));
  EXPECT_FALSE(field_->picker()->isOpen());
}

TEST_F(BlueprintColorEditorFieldTest, ClearingWritesTheEmptyTextAndTheSwatchFallsBack) {
  make(Value(QStringLiteral("#FF123456")));
  QTest::mouseClick(field_->clearButton(), Qt::LeftButton);
  time_->runPending();
  EXPECT_EQ(written_, (std::vector<QString>{""}));

  // The owner's rebuild with the stored empty text: the default shows.
  field_->setValue(colorParam(Value(QStringLiteral("#FF00FF00"))), Value(QStringLiteral("")),
                   [this](const QString& text) { written_.push_back(text); });
  EXPECT_EQ(field_->swatchColor().rgba(), 0xFF00FF00u);
  EXPECT_EQ(field_->label()->text(), "Tap to choose color");
  EXPECT_EQ(field_->label()->options().color, KitColor(KitColorRole::secondaryText));
  EXPECT_FALSE(field_->clearButton()->isVisible());

  // A default that is no colour either: the accent.
  field_->setValue(colorParam(Value(QStringLiteral("none"))), Value(QStringLiteral("  ")), {});
  // A value of spaces counts as no value, so the clear button stays hidden. The empty callback is
  // enough here because nothing is clicked afterwards.
  EXPECT_EQ(field_->swatchColor().rgba(), 0xFFFF5714u);
  EXPECT_FALSE(field_->clearButton()->isVisible());
}

TEST_F(BlueprintColorEditorFieldTest, ARebuildKeepsTheSameWidgetsAndTheLatestAction) {
  make(Value(QStringLiteral("#FF123456")));
  ColorPickerDropdown* picker = field_->picker();
  std::vector<QString> later;
  // The field holds this callback until TearDown, when the local vector is already gone, so
  // nothing may trigger it after the body ends.
  field_->setValue(colorParam(Value()), Value(QStringLiteral("#FF654321")),
                   [&later](const QString& text) { later.push_back(text); });
  EXPECT_EQ(field_->picker(), picker);
  EXPECT_EQ(field_->label()->text(), "#FF654321");
  QTest::mouseClick(field_->clearButton(), Qt::LeftButton);
  time_->runPending();
  EXPECT_TRUE(written_.empty());
  EXPECT_EQ(later, (std::vector<QString>{""}));
}

}  // namespace
}  // namespace kw::test
