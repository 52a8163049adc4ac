#pragma once

#include "foundation/scheduler.h"
#include "kit/widgets/icons/asset_bundle.h"
#include "kit/widgets/icons/icon_fit.h"
#include "kit/widgets/kit_widget.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace kw::detail {

struct SafeSvgAssetOptions {
  QString assetPath;  // in the bundle, "assets/svg/close.svg"
  double width = 24;  // the box the picture is fitted into
  double height = 24;
  IconFit fit = IconFit::contain;
  std::optional<KitColor> color{};  // the whole picture in this colour; its own colours when absent
  double blurSigma = 0;             // a Gaussian blur (the shadow copy of an icon)
  double offsetY = 0;               // drawn this much lower (the shadow copy)

  bool operator==(const SafeSvgAssetOptions&) const = default;
};

// One SVG picture of the bundle in a box of its own size. The bytes of a
// path are read once per process and shared (also while a read is under
// way); pictures are kept per path, box, fit, colour, blur and pixel ratio.
// A missing, empty or unreadable file, or bytes that are no drawable SVG,
// leave an empty box; a failed read is tried again after kRetryDelaysMs
// (counted while the view is shown: a hidden one holds no timer), then no
// more. Failures are never kept, so another view reads afresh.
class SafeSvgAsset : public KitWidget {
  Q_OBJECT
 public:
  static constexpr std::array<qint64, 5> kRetryDelaysMs{120, 300, 700, 1200, 2000};
  // Files above this size are refused rather than parsed.
  static constexpr qsizetype kMaxBytes = 512 * 1024;
  // Larger pictures (in device pixels) are not drawn: an empty box.
  static constexpr qint64 kMaxPicturePixels = 4096 * 4096;
  static constexpr double kMaxBlurSigma = 16;

  explicit SafeSvgAsset(SafeSvgAssetOptions options, QWidget* parent = nullptr);
  ~SafeSvgAsset() override;

  // A new path starts over (its own retries); box, fit and colour only redraw.
  void setOptions(SafeSvgAssetOptions options);
  const SafeSvgAssetOptions& options() const { return options_; }

  bool hasBytes() const { return bytes_.has_value(); }
  // The bytes are in and draw as an SVG.
  bool isDrawable() const { return renderer_ != nullptr; }
  int retryAttempt() const { return retryAttempt_; }
  // A read is still to come (waiting for its delay, or for the view to show).
  bool isRetryPending() const { return retryDue_; }

  // Whether the process holds the bytes of the path.
  static bool isCached(const QString& assetPath);
  // Reads of the bundle under way.
  static int pendingLoadCount();
  // SVG renders of the process so far (a picture not in the cache yet).
  static quint64 renderCount();

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  void loaded(const AssetRead& read);
  void scheduleRetry();
  void startRetryTimer();
  QPixmap picture(qreal pixelRatio) const;
  // The picture's key in the pixmap cache, written once per options, colour
  // and pixel ratio: a list repaints many icons on every refresh.
  const QString& pictureKey(qreal pixelRatio) const;

  struct PictureKey {
    qreal pixelRatio = 0;
    std::optional<QRgb> color;
    QString text;
  };

  SafeSvgAssetOptions options_;
  mutable std::optional<PictureKey> pictureKey_;  // for options_
  std::optional<QByteArray> bytes_;
  std::shared_ptr<QSvgRenderer> renderer_;
  quint64 loadSerial_ = 0;  // a reply for an earlier path is dropped
  TimerHandle retryTimer_;
  bool retryDue_ = false;
  int retryAttempt_ = 0;
};

}  // namespace kw::detail
