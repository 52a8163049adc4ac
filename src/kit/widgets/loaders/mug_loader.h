#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace kw {

struct MugLoaderOptions {
  KitColor color = KitColorRole::strongText;           // body, handle and steam
  KitColor secondaryColor = KitColorRole::strongText;  // carried to the painter; the drawing does not use it
  double size = 24;                                    // nominal; the control is always kWidth x kHeight
  bool enabled = true;                                 // carried; the drawing does not depend on it
  KitColor accentColor = KitColorRole::accent;         // the candlestick icon
  bool operator==(const MugLoaderOptions&) const = default;
};

// One frame of the mug: a coffee mug with a candlestick chart on its side
// and three wisps of steam, at a point of its one-second loop.
struct MugLoaderPainter {
  double progress = 0;  // 0 ... 1
  QColor color;
  QColor secondaryColor;
  bool enabled = true;
  QColor accentColor;

  // A wisp of steam at progress p: its box and its opacity.
  struct Steam {
    QRectF box;
    double opacity = 0;
  };
  // The mug's own boxes on an area of size.
  struct Frame {
    double width = 0;   // W, the mug's width
    double top = 0;     // T
    double height = 0;  // B
    QRectF body() const { return {0, top, width, height}; }
  };
  // One candle of the icon in the body.
  struct Candle {
    double x = 0;  // centre
    double wickTop = 0;
    double wickBottom = 0;
    QRectF body;
  };

  static Frame frame(QSizeF area);
  static Steam steam(int bar, double progress, QSizeF area);  // bar 0 ... 2
  static QRectF iconBox(const QRectF& body);
  static Candle candle(int index, double progress, const QRectF& body);  // index 0 ... 4

  void paint(QPainter& painter, QSizeF area) const;
  bool shouldRepaint(const MugLoaderPainter& previous) const;
};

// The kit's busy mug, beside the message of the loading and order dialogs.
// Only draws: it takes no input and loops while it is shown.
class MugLoader : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 36;
  static constexpr int kHeight = 34;
  static constexpr qint64 kLoopMs = 1000;

  explicit MugLoader(MugLoaderOptions options = {}, QWidget* parent = nullptr);

  void setOptions(MugLoaderOptions options);
  const MugLoaderOptions& options() const { return options_; }
  // The frame the next paint draws.
  const MugLoaderPainter& painter() const { return painter_; }
  const KitAnimation& animation() const { return loop_; }
  int repaints() const { return repaints_; }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  MugLoaderPainter build() const;
  void rebuild();

  MugLoaderOptions options_;
  MugLoaderPainter painter_;
  int repaints_ = 0;
  KitAnimation loop_{this, [this] { rebuild(); }};
};

}  // namespace kw
