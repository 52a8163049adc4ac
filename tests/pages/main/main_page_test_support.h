#pragma once

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/main/bindings/main_binding.h"
#include "pages/main/main_page.h"
#include "kit/widgets/kit_test_support.h"
#include "support/golden_image.h"

#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace kw::testing {

// The runner's window-control channel: notes the methods called and
// answers each query from a table (false when absent).
class FakeWindowControl {
 public:
  FakeWindowControl() {
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
      calls << call.method;
      arguments << call.arguments;
      if (call.method.startsWith(QLatin1String("is"))) return result.success(answers.value(call.method, false));
      result.success();
    });
  }
  ~FakeWindowControl() { channel_.setMethodCallHandler({}); }

  // The commands called, queries left out.
  QStringList commands() const {
    QStringList out;
    for (const QString& c : calls) {
      if (!c.startsWith(QLatin1String("is"))) out << c;
    }
    return out;
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  QStringList calls;
  QList<Value> arguments;
  QHash<QString, bool> answers;

 private:
  MethodChannel channel_{QStringLiteral("jov_view/window_control"), platformMessenger()};
};

// A main page in engine view 1 of a test engine (view 0 stands for another
// window), with the main binding, manual time and the fake channel.
class MainPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    UiEngine::setCurrent(&engine_);
    otherView_.reset(engine_.createView());
    view_.reset(engine_.createView());
    MainBinding().dependencies();
  }
  void TearDown() override {
    view_.reset();
    otherView_.reset();
    UiEngine::setCurrent(nullptr);
    ServiceRegistry::instance().reset();
    Translations::instance().reset();
  }

  MainPage& showPage(QSize size = QSize(1330, 748)) {
    page_ = new MainPage;
    view_->setContent(page_);
    view_->resize(size);
    view_->show();
    FakeWindowControl::settle();
    return *page_;
  }

  // What the window system does with a press: it goes to the deepest
  // widget under the pointer and passes up from there.
  static void sendMouse(QWidget* root, QEvent::Type type, QPoint at, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
    QWidget* target = root->childAt(at);
    if (!target) target = root;
    const QPointF local = target->mapFrom(root, QPointF(at));
    QMouseEvent event(type, local, local, root->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }
  void click(QWidget* root, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(root, QEvent::MouseButtonPress, at, button, button);
    sendMouse(root, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    FakeWindowControl::settle();
  }
  void doubleClick(QWidget* root, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    click(root, at, button);
    time_->advance(100);
    click(root, at, button);
  }
  void dragFrom(QWidget* root, QPoint at) {
    sendMouse(root, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(root, QEvent::MouseMove, at + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    sendMouse(root, QEvent::MouseMove, at + QPoint(30, 12), Qt::NoButton, Qt::LeftButton);
    sendMouse(root, QEvent::MouseButtonRelease, at + QPoint(30, 12), Qt::LeftButton, Qt::NoButton);
    FakeWindowControl::settle();
  }

  // The page in English and then in Chinese against the goldens of
  // pages/main/golden named `name` with "en" or "zh" for its %1.
  void expectGoldenInBothLanguages(QWidget& page, const QString& name) {
    for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
      Translations::instance().setLocale(locale);
      time_->advance(1000);
      FakeWindowControl::settle();
      const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
      EXPECT_TRUE(matchesGoldenIn(renderAt(page), QStringLiteral("pages/main/golden"), name.arg(language)));
    }
  }

  void focusView(EngineView& view, bool focused) {
    QEvent event(focused ? QEvent::WindowActivate : QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&view, &event);
  }

  CapturedDiagnostics diagnostics_;
  ScopedManualTime time_;
  UiEngine engine_{QStringLiteral("test")};
  std::unique_ptr<EngineView> otherView_;
  std::unique_ptr<EngineView> view_;
  MainPage* page_ = nullptr;
  FakeWindowControl windowControl_;
};

}  // namespace kw::testing
