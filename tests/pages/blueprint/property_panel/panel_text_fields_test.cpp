#include "pages/blueprint/property_panel/panel_text_fields.h"

#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// A field with its text and focus, as a panel row holds them.
struct Row {
  InputTextController text{QStringLiteral("alpha")};
  InputFocusNode focus;
  QStringList submitted;
  std::unique_ptr<DelayedTextSubmit> submit = std::make_unique<DelayedTextSubmit>(
      text, focus, text.text(), [this](const QString& t) { submitted << t; });
  void type(const QString& t) {
    text.setText(t);
    submit->textChanged();
  }
};

TEST(DelayedTextSubmit, SubmitsOncePerTextAfterThePauseEnterFocusLossOrGoingAway) {
  ScopedManualTime time;
  Row row;
  row.type(QStringLiteral("alph"));
  time->advance(399);
  row.type(QStringLiteral("alpha2 "));  // a key restarts the pause
  time->advance(399);
  EXPECT_TRUE(row.submitted.isEmpty());
  time->advance(1);
  EXPECT_EQ(row.submitted, QStringList{QStringLiteral("alpha2 ")});  // as typed

  // Enter, then leaving the field: the same text is not handed over twice.
  row.type(QStringLiteral("beta"));
  row.submit->submit();
  InputWidget field({.type = InputWidgetType::textBorder, .controller = &row.text, .focusNode = &row.focus});
  field.show();
  QApplication::setActiveWindow(&field);
  row.focus.requestFocus();
  ASSERT_TRUE(row.focus.hasFocus());
  row.focus.unfocus();
  time->advance(1000);
  EXPECT_EQ(row.submitted, (QStringList{QStringLiteral("alpha2 "), QStringLiteral("beta")}));

  // A text equal to the last one but for spaces is not new; going away
  // hands over what is pending.
  row.type(QStringLiteral(" beta "));
  row.submit->submit();
  row.type(QStringLiteral("gamma"));
  row.submit.reset();
  time->advance(1000);
  EXPECT_EQ(row.submitted, (QStringList{QStringLiteral("alpha2 "), QStringLiteral("beta"), QStringLiteral("gamma")}));
}

TEST(DelayedTextSubmit, AFocusedFieldKeepsTheUsersTextThroughARebuild) {
  InputTextController text(QStringLiteral("typed"));
  InputFocusNode focus;
  InputWidget field({.type = InputWidgetType::textBorder, .controller = &text, .focusNode = &focus});
  field.show();
  QApplication::setActiveWindow(&field);
  focus.requestFocus();
  ASSERT_TRUE(focus.hasFocus());
  syncUnfocusedFieldText(text, focus, QStringLiteral("stored"));
  EXPECT_EQ(text.text(), QStringLiteral("typed"));
  focus.unfocus();
  syncUnfocusedFieldText(text, focus, QStringLiteral("stored"));
  EXPECT_EQ(text.text(), QStringLiteral("stored"));
  EXPECT_EQ(text.value().selectionExtent, 6);
}

}  // namespace
}  // namespace kw
