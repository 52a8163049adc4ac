// The project parameter window through the real window manager.
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_dialog.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_standalone_page.h"
#include "support/scoped_locale.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace kw {
namespace {

using windowing_test::pumpEvents;

class ProjectParameterWindowTest : public windowing_test::WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    find<AppWindowSceneFactory>().registerSceneBuilder(
        AppWindowSceneType::blueprintProjectParameter, [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
          return BlueprintProjectParameterStandalonePage::fromEntry(entry, parent);
        });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
  }
  void TearDown() override {
    collection.reset();
    WindowingTest::TearDown();
  }
  void run(QCoro::Task<void> task) { finish(std::move(task)); }
  std::vector<AppWindowEntry> pickerWindows() const {
    return windowsOf(AppWindowSceneType::blueprintProjectParameter);
  }
  static std::vector<BlueprintProjectParameterStandalonePage*> pages() {
    std::vector<BlueprintProjectParameterStandalonePage*> out;
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* page = qobject_cast<BlueprintProjectParameterStandalonePage*>(w)) out.push_back(page);
    }
    return out;
  }

  const test::ScopedLocale english{kLocaleEnUs};
  std::unique_ptr<AppWindowCollectionHost> collection;
};

// Without an editor there is no active blueprint: every call opens a
// window of its own, a modal child of the window it was asked from.
TEST_F(ProjectParameterWindowTest, EachCallWithoutABlueprintOpensAWindowThatItsCloseButtonCloses) {
  run(BlueprintProjectParameterDialog::openWindow(std::nullopt));
  ASSERT_EQ(pages().size(), 1u);
  BlueprintProjectParameterStandalonePage* first = pages()[0];
  ASSERT_EQ(pickerWindows().size(), 1u);
  const AppWindowEntry entry = pickerWindows()[0];
  EXPECT_EQ(entry.title(), "Select custom parameter");
  EXPECT_EQ(entry.parentWindowId(), std::nullopt);
  EXPECT_EQ(first->windowId(), entry.windowId());
  ASSERT_NE(first->emptyNotice(), nullptr);
  EXPECT_EQ(first->emptyNotice()->text(), "No available blueprints");
  EXPECT_EQ(first->titleBar()->leftPart()->text(), "Select custom parameter");

  run(BlueprintProjectParameterDialog::show(first));
  ASSERT_EQ(pickerWindows().size(), 2u);
  EXPECT_EQ(pickerWindows()[1].parentWindowId(), entry.windowId());

  // The child first, then the window it belongs to.
  for (const QString& id : {pickerWindows()[1].windowId(), entry.windowId()}) {
    for (BlueprintProjectParameterStandalonePage* page : pages()) {
      if (page->windowId() == id) QTest::mouseClick(page->titleBar()->rightPart(), Qt::LeftButton);
    }
    advance(50);
  }
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(pickerWindows().empty());
}

}  // namespace
}  // namespace kw
