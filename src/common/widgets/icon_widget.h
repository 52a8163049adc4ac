#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

namespace kw {

// How a picture is fitted into its box.
enum class IconFit { contain, cover, fill };

struct IconWidgetSvgOptions {
  double size = 24;
  std::optional<double> width{};  // the box; size when absent
  std::optional<double> height{};
  std::optional<QColor> color{};  // one colour for the whole icon; the file's own colours when absent
  IconFit fit = IconFit::contain;
};

namespace detail {

// An SVG asset packed with the application, read by its path ("assets/svg/
// close.svg"). Bytes are read once per process and shared; a missing, empty
// or unreadable file, or bytes that are no SVG, draw nothing, so an icon
// never breaks a screen.
class SafeSvgAsset {
 public:
  explicit SafeSvgAsset(QString assetPath);
  ~SafeSvgAsset();

  const QString& assetPath() const { return assetPath_; }
  bool isLoaded() const { return renderer_ != nullptr; }
  // Draws into box with the fit, centred and clipped, in color when given.
  void paint(QPainter& painter, const QRectF& box, IconFit fit, const std::optional<QColor>& color) const;

  // The bytes of an asset, from the process-wide cache or read now; nothing
  // when the file is missing or empty (nothing is cached then, so a later
  // call reads again).
  static std::optional<QByteArray> loadBytes(const QString& assetPath);
  // Bytes read from the packed files so far, in all (tests count reads).
  static int readCount();

 private:
  QString assetPath_;
  std::unique_ptr<QSvgRenderer> renderer_;
};

}  // namespace detail

// The application's icon, drawn from an SVG asset into a box of the given
// size. The box stays reserved when the asset cannot be drawn.
class IconWidget : public QWidget {
  Q_OBJECT
 public:
  IconWidget(QString assetPath, IconWidgetSvgOptions options, QWidget* parent = nullptr);

  static IconWidget* svg(const QString& assetPath, IconWidgetSvgOptions options = {}, QWidget* parent = nullptr);

  const QString& assetPath() const { return asset_.assetPath(); }
  const IconWidgetSvgOptions& options() const { return options_; }
  QSizeF boxSize() const;
  bool isLoaded() const { return asset_.isLoaded(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IconWidgetSvgOptions options_;
  detail::SafeSvgAsset asset_;
};

}  // namespace kw
