#include "common/widgets/app_alert_dialog_view.h"

#include "common/i18n/translation.h"
#include "support/loopback.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

QMessageBox* openBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->objectName() == AppAlertDialogView::kObjectName && box->isVisible()) return box;
  }
  return nullptr;
}

class AppAlertDialogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
  }
  void TearDown() override {
    test::pumpPending();
    Translations::instance().reset();
  }
  AppAlertDialogView view;
};

TEST_F(AppAlertDialogViewTest, ShowsTheTranslatedAlertOverTheWindowAndCompletesWhenClosed) {
  QWidget window;
  auto* child = new QWidget(&window);
  window.show();
  AppAlert alert{AppAlertType::warning, QStringLiteral("no_available_accounts"), QStringLiteral("account_exception")};
  QCoro::Task<void> shown = view.present(child, alert);
  QMessageBox* box = openBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_TRUE(box->isModal());
  EXPECT_EQ(box->text(), "No available accounts");
  EXPECT_EQ(box->windowTitle(), "Account exception");
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_FALSE(shown.isReady());

  box->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(test::pumpUntil([&] { return shown.isReady(); }));
  EXPECT_EQ(openBox(), nullptr);
}

TEST_F(AppAlertDialogViewTest, ATextWithoutTranslationShowsAsItIsAndAClosedWindowEndsTheAlert) {
  auto window = std::make_unique<QWidget>();
  window->show();
  AppAlert alert{AppAlertType::error, QStringLiteral("Save failed: disk full"), std::nullopt};
  QCoro::Task<void> shown = view.present(window.get(), alert);
  QMessageBox* box = openBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Save failed: disk full");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);

  window.reset();  // takes the box with it
  ASSERT_TRUE(test::pumpUntil([&] { return shown.isReady(); }));
}

}  // namespace
}  // namespace kw
