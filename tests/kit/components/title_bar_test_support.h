#pragma once

#include "foundation/method_channel.h"
#include "foundation/value.h"
#include "support/golden_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace kw::testing {

// Stands in for the runner's window-control channel: records each call and
// answers the maximised queries with a settable flag.
class WindowControlRecorder {
 public:
  struct Call {
    QString method;
    Value arguments;
  };

  WindowControlRecorder() {
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
      calls.push_back({call.method, call.arguments});
      if (call.method.startsWith(QLatin1String("is"))) {
        result.success(maximized);
      } else {
        result.success();
      }
    });
  }
  ~WindowControlRecorder() { channel_.setMethodCallHandler({}); }

  QStringList methods() const {
    QStringList names;
    for (const Call& c : calls) names << c.method;
    return names;
  }
  // The methods called, comma-separated (readable in failure messages).
  std::string methodsText() const { return methods().join(u',').toStdString(); }
  // Runs the loop until n calls have arrived and every answer is delivered.
  bool waitForCalls(size_t n) {
    for (int i = 0; i < 200 && calls.size() < n; ++i) QCoreApplication::processEvents();
    settle();
    return calls.size() >= n;
  }
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  std::vector<Call> calls;
  bool maximized = false;

 private:
  MethodChannel channel_{QStringLiteral("jov_view/window_control"), platformMessenger()};
};

// Sends one mouse event straight to a widget, with explicit button state.
inline void sendMouse(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  const QPointF global = target->mapToGlobal(position);
  QMouseEvent event(type, position, position, global, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

// Presses at from, moves to to and releases there.
inline void drag(QWidget* target, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(target, QEvent::MouseButtonPress, from, button, button);
  const QPointF mid = (from + to) / 2;
  sendMouse(target, QEvent::MouseMove, mid, Qt::NoButton, button);
  sendMouse(target, QEvent::MouseMove, to, Qt::NoButton, button);
  sendMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// Renders a widget at device pixel ratio 1 on a transparent ground (a
// top-level widget's window background left out).
inline QImage renderWidget(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Compares with tests/kit/components/golden/<name>.png.
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name) {
  return matchesGoldenIn(actual, QStringLiteral("kit/components/golden"), name);
}

// A plain coloured box standing in for centre content.
inline QWidget* colourBox(QColor colour, QSize size) {
  auto* box = new QWidget();
  box->setAutoFillBackground(true);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Window, colour);
  box->setPalette(pal);
  box->setFixedSize(size);
  return box;
}

}  // namespace kw::testing
