#pragma once

#include "foundation/completion.h"
#include "kit/style/kit_palette.h"
#include "kit/widgets/icons/asset_bundle.h"
#include "support/event_turns.h"
#include "support/golden_image.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace kw::testing {

// The dark palette with every entry turned light: lightness mirrored, hue
// and alpha kept. A colour that does not change under it is a literal.
inline KitPalette lightPalette() {
  KitPalette light = KitPalette::dark();
  for (QColor& c : light.colors) {
    const QColor hsl = c.toHsl();
    c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 255 - hsl.lightness(), c.alpha());
  }
  return light;
}

// Every entry one colour (keeping its alpha): a painted pixel of any other
// hue came from a literal.
inline KitPalette probePalette(QRgb rgb = 0xFF00FF) {
  KitPalette probe;
  const KitPalette dark = KitPalette::dark();
  for (size_t i = 0; i < probe.colors.size(); ++i) {
    probe.colors[i] = QColor::fromRgb(rgb);
    probe.colors[i].setAlpha(dark.colors[i].alpha());
  }
  return probe;
}

// Sets the kit's palette for one scope.
class ScopedKitPalette {
 public:
  explicit ScopedKitPalette(KitPalette palette) : previous_(kitPalette().current()) { kitPalette().set(palette); }
  ~ScopedKitPalette() { kitPalette().set(previous_); }

 private:
  KitPalette previous_;
};

// Renders a widget at a device pixel ratio on a transparent ground.
inline QImage renderAt(QWidget& widget, qreal ratio = 1) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.convertToFormat(QImage::Format_ARGB32);
}

inline int paintedPixels(const QImage& image) {
  int painted = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return painted;
}

// The pointer entering and leaving a widget, as the window system reports it.
inline void hover(QWidget* widget, QPointF at = {2, 2}) {
  QEnterEvent enter(at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
  QCoreApplication::sendEvent(widget, &enter);
}
inline void unhover(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

// A bundle of the tests' own: files by path (or the packed ones), counted
// reads, answers held back until released, failures.
class FakeAssetBundle : public AssetBundle {
 public:
  FakeAssetBundle() { AssetBundle::setCurrent(this); }
  ~FakeAssetBundle() override {
    releaseAll();
    AssetBundle::setCurrent(nullptr);
  }

  QCoro::Task<AssetRead> read(QString path) override {
    ++reads[path];
    if (holdAnswers) {
      Completion answered;
      held_.push_back(answered);
      co_await answered.wait();
    }
    if (failing.contains(path)) co_return AssetRead{{}, QStringLiteral("read failed: ") + path};
    if (files.contains(path)) co_return AssetRead{files.value(path), std::nullopt};
    QFile packed(QStringLiteral(":/") + path);
    if (packed.open(QIODevice::ReadOnly)) co_return AssetRead{packed.readAll(), std::nullopt};
    co_return AssetRead{{}, QStringLiteral("Asset not found: ") + path};
  }

  // Lets every held read answer.
  void releaseAll() {
    for (Completion& c : std::exchange(held_, {})) c.complete();
  }
  size_t heldCount() const { return held_.size(); }

  QHash<QString, QByteArray> files;
  QSet<QString> failing;
  QHash<QString, int> reads;
  bool holdAnswers = false;

 private:
  std::vector<Completion> held_;
};

// A view under a control that counts the presses it is given (a press
// outside a floating panel must still reach it).
class PressCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int pressed = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++pressed; }
};

inline ::testing::AssertionResult matchesKitGolden(const QImage& picture, const QString& name) {
  return matchesGoldenIn(picture, QStringLiteral("kit/widgets/golden"), name);
}

}  // namespace kw::testing
