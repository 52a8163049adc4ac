#pragma once

#include "foundation/method_channel.h"
#include "foundation/value.h"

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

// Compares with tests/common/components/golden/<name>.png; KWELT_UPDATE_GOLDEN=1 writes
// the picture instead. Pixels may differ by a few levels per channel, and a
// handful of edge pixels a little more, so rasteriser updates do not fail it.
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name) {
  constexpr int kChannelTolerance = 24;
  constexpr double kOutlierShare = 0.002;
  const QString path = QStringLiteral(KW_TEST_DATA_DIR "/common/components/golden/") + name + QStringLiteral(".png");
  if (qEnvironmentVariableIntValue("KWELT_UPDATE_GOLDEN") == 1) {
    if (!actual.save(path, "PNG")) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess() << "wrote " << path.toStdString();
  }
  QImage expected(path);
  if (expected.isNull()) {
    return ::testing::AssertionFailure() << "no golden " << path.toStdString()
                                         << " (run with KWELT_UPDATE_GOLDEN=1 to write it)";
  }
  expected = expected.convertToFormat(QImage::Format_ARGB32);
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", golden "
                                         << expected.width() << "x" << expected.height();
  }
  qsizetype outliers = 0;
  int worst = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      const int diff = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                 std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
      worst = std::max(worst, diff);
      if (diff > kChannelTolerance) ++outliers;
    }
  }
  const auto allowed = static_cast<qsizetype>(kOutlierShare * actual.width() * actual.height());
  if (outliers > allowed) {
    return ::testing::AssertionFailure() << outliers << " pixels differ from " << name.toStdString()
                                         << " by more than " << kChannelTolerance << " (worst " << worst << ")";
  }
  return ::testing::AssertionSuccess();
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
