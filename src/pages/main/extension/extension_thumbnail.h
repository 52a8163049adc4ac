#pragma once

#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace kw {

struct MarketExtension;

// An extension's picture in a box with rounded corners, scaled to cover it.
// The box stays empty while the picture loads; without a picture (no
// address, one the market may not fetch from, a failed or refused load) it
// shows the generated thumbnail of the extension's type instead.
class ExtensionThumbnail : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 7;

  enum class Showing { loading, picture, generated };

  ExtensionThumbnail(const MarketExtension& extension, double width, double height, QWidget* parent = nullptr);

  Showing showing() const { return showing_; }
  // The resolved picture address; empty when the extension names none.
  const QString& address() const { return address_; }
  const QColor& accent() const { return accent_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> load();
  void show(const QImage& picture);

  QString address_;
  QColor accent_;
  QSizeF size_;
  Showing showing_ = Showing::generated;
  QImage picture_;
};

namespace detail {

// The stand-in picture: a diagonal gradient from the accent at 30 % to dark
// grey, outlined in the accent at 34 %, a white puzzle piece of 20 pixels in
// its centre.
void paintGeneratedThumbnail(QPainter& painter, const QRectF& box, const QColor& accent);

}  // namespace detail

}  // namespace kw
