#pragma once

#include "foundation/scheduler.h"
#include "runner/engine_windows.h"
#include "runner/main_window.h"
#include "runner/window_placement.h"
#include "runner_test_support.h"

#include "support/await_sync.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {

// The runner's main window on a test engine, its window-control channel seen
// from the application's end, and secondary engine windows made the way the
// engine's window factory makes them: a top-level window around a new view.
class WindowControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearPendingWindowContexts();
    window = std::make_unique<MainWindow>(engine);
    window->configureMainWindow();
    time->advance(50);  // let the start-up activations pass
    pumpTurns();
  }
  void TearDown() override { clearPendingWindowContexts(); }

  Value call(const QString& method, const Value& arguments = {}) {
    return awaitSync(channel.invokeMethod(method, arguments));
  }
  bool query(const QString& method, const Value& arguments = {}) {
    const Value answer = call(method, arguments);
    EXPECT_TRUE(answer.isBool()) << method.toStdString();
    return answer.toBool();
  }

  // A hidden engine window of that size; show it to bring it on screen.
  std::unique_ptr<QWidget> makeEngineWindow(QSize size = QSize(400, 300),
                                            Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint) {
    auto w = std::make_unique<QWidget>(nullptr, flags);
    auto* layout = new QVBoxLayout(w.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(engine.createView(w.get()));
    w->resize(size);
    return w;
  }
  static qint64 viewIdOf(QWidget* w) { return engineViewOf(w)->viewId(); }
  static Value target(qint64 viewId) { return Value::object({{"targetViewId", viewId}}); }

  ScopedManualTime time;
  BinaryMessenger messenger;
  UiEngine engine{QStringLiteral("test"), messenger};
  MethodChannel channel{QStringLiteral("jov_view/window_control"), messenger};
  std::unique_ptr<MainWindow> window;
};

}  // namespace kw::test
