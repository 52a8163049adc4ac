#include "kit/widgets/icons/safe_svg_asset.h"

#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "kit/widgets/icons/gaussian_blur.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <functional>
#include <vector>

namespace kw::detail {
namespace {

using LoadDone = std::function<void(const AssetRead&)>;

// One read under way and everyone waiting for it.
struct PendingLoad {
  std::vector<LoadDone> waiters;
};

// The process-wide stores: bytes of every path read so far, the reads under
// way, and the parsed picture of each path's bytes. Kept for the life of
// the process; a new bundle (tests) starts them afresh.
class SvgStore {
 public:
  static SvgStore& instance() {
    static SvgStore store;
    return store;
  }

  void loadBytes(const QString& path, LoadDone done) {
    syncBundle();
    if (auto it = bytes_.constFind(path); it != bytes_.constEnd()) {
      done(AssetRead{it.value(), std::nullopt});
      return;
    }
    if (auto it = pending_.constFind(path); it != pending_.constEnd()) {
      it.value()->waiters.push_back(std::move(done));
      return;
    }
    auto pending = std::make_shared<PendingLoad>();
    pending->waiters.push_back(std::move(done));
    pending_.insert(path, pending);
    spawn(read(path, AssetBundle::generation(), pending));
  }

  std::shared_ptr<QSvgRenderer> rendererFor(const QString& path, const QByteArray& bytes) {
    syncBundle();
    if (auto it = renderers_.constFind(path); it != renderers_.constEnd()) return it.value();
    std::shared_ptr<QSvgRenderer> renderer = parse(bytes);
    renderers_.insert(path, renderer);
    return renderer;
  }

  bool isCached(const QString& path) {
    syncBundle();
    return bytes_.contains(path);
  }
  int pendingCount() {
    syncBundle();
    return static_cast<int>(pending_.size());
  }

 private:
  void syncBundle() {
    if (generation_ == AssetBundle::generation()) return;
    generation_ = AssetBundle::generation();
    bytes_.clear();
    pending_.clear();
    renderers_.clear();
  }

  QCoro::Task<void> read(QString path, quint64 generation, std::shared_ptr<PendingLoad> pending) {
    AssetRead result;
    try {
      result = co_await AssetBundle::current().read(path);
    } catch (...) {
      result = AssetRead{{}, describeException(std::current_exception())};
    }
    if (!result.error && result.bytes.isEmpty()) result.error = QStringLiteral("Asset is empty: ") + path;
    if (result.error) result.bytes.clear();

    const bool current = generation == AssetBundle::generation() && generation == generation_;
    if (current) {
      if (!result.error) bytes_.insert(path, QByteArray(result.bytes.constData(), result.bytes.size()));
      if (pending_.value(path) == pending) pending_.remove(path);
    }
    if (result.error && !reported_.contains(path)) {
      reported_.insert(path);
      debugPrint(QStringLiteral("[SafeSvgAsset][load][failed] path=") + path + QStringLiteral(" error=") +
                 *result.error);
    }
    for (const LoadDone& done : std::exchange(pending->waiters, {})) done(result);
  }

  static std::shared_ptr<QSvgRenderer> parse(const QByteArray& bytes) {
    // Entity declarations can expand without bound; the kit's icons need none.
    if (bytes.size() > SafeSvgAsset::kMaxBytes || bytes.contains("<!ENTITY")) return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>(bytes);
    if (!renderer->isValid()) return nullptr;
    const QRectF view = renderer->viewBoxF();
    if (view.isEmpty() || !std::isfinite(view.width()) || !std::isfinite(view.height())) return nullptr;
    return renderer;
  }

  QHash<QString, QByteArray> bytes_;
  QHash<QString, std::shared_ptr<PendingLoad>> pending_;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers_;
  QSet<QString> reported_;  // one diagnostic line per missing path
  quint64 generation_ = AssetBundle::generation();
};

}  // namespace

SafeSvgAsset::SafeSvgAsset(SafeSvgAssetOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
  load();
}

SafeSvgAsset::~SafeSvgAsset() { retryTimer_.cancel(); }

void SafeSvgAsset::setOptions(SafeSvgAssetOptions options) {
  const bool newPath = options.assetPath != options_.assetPath;
  if (!assign(options_, std::move(options))) return;
  pictureKey_.reset();
  setFixedSize(sizeHint());
  if (newPath) {
    retryTimer_.cancel();
    retryDue_ = false;
    retryAttempt_ = 0;
    load();
  }
  update();
}

QSize SafeSvgAsset::sizeHint() const { return {kitPixels(options_.width), kitPixels(options_.height)}; }

namespace {
quint64 g_renders = 0;
}  // namespace

quint64 SafeSvgAsset::renderCount() { return g_renders; }

bool SafeSvgAsset::isCached(const QString& assetPath) { return SvgStore::instance().isCached(assetPath); }

int SafeSvgAsset::pendingLoadCount() { return SvgStore::instance().pendingCount(); }

void SafeSvgAsset::load() {
  const quint64 serial = ++loadSerial_;
  bytes_.reset();
  renderer_.reset();
  const QString path = options_.assetPath;
  SvgStore::instance().loadBytes(path, [this, serial, guard = lifetime().guard()](const AssetRead& read) {
    if (!guard || serial != loadSerial_) return;
    loaded(read);
  });
}

void SafeSvgAsset::loaded(const AssetRead& read) {
  if (read.error) {
    scheduleRetry();
    return;
  }
  bytes_ = read.bytes;
  renderer_ = SvgStore::instance().rendererFor(options_.assetPath, read.bytes);
  update();
}

void SafeSvgAsset::scheduleRetry() {
  if (retryTimer_.isActive() || retryDue_ || retryAttempt_ >= static_cast<int>(kRetryDelaysMs.size())) return;
  ++retryAttempt_;
  retryDue_ = true;
  startRetryTimer();
}

// A hidden icon holds no timer: its next read waits until it is shown and
// then comes after its full delay.
void SafeSvgAsset::startRetryTimer() {
  if (!retryDue_ || retryTimer_.isActive() || !isVisible()) return;
  const qint64 delay = kRetryDelaysMs[static_cast<size_t>(retryAttempt_ - 1)];
  retryTimer_ = scheduler().singleShot(delay, [this, guard = lifetime().guard()] {
    if (!guard) return;
    retryDue_ = false;
    load();
  });
}

bool SafeSvgAsset::event(QEvent* event) {
  if (event->type() == QEvent::Show) startRetryTimer();
  if (event->type() == QEvent::Hide) retryTimer_.cancel();
  return KitWidget::event(event);
}

const QString& SafeSvgAsset::pictureKey(qreal pixelRatio) const {
  std::optional<QRgb> color;
  if (options_.color) color = options_.color->resolve().rgba();
  if (!pictureKey_ || pictureKey_->pixelRatio != pixelRatio || pictureKey_->color != color) {
    pictureKey_ = PictureKey{pixelRatio, color,
                             QStringLiteral("kw.svg|%1|%2|%3|%4|%5|%6|%7")
                                 .arg(options_.assetPath)
                                 .arg(options_.width)
                                 .arg(options_.height)
                                 .arg(static_cast<int>(options_.fit))
                                 .arg(color ? QString::number(*color, 16) : QStringLiteral("-"))
                                 .arg(pixelRatio)
                                 .arg(options_.blurSigma)};
  }
  return pictureKey_->text;
}

QPixmap SafeSvgAsset::picture(qreal pixelRatio) const {
  const QString& key = pictureKey(pixelRatio);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  const QRectF box(0, 0, kitExtent(options_.width), kitExtent(options_.height));
  const QSize pixels(qCeil(box.width() * pixelRatio), qCeil(box.height() * pixelRatio));
  if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMaxPicturePixels) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(box);
    ++g_renders;
    renderer_->render(&painter, fitIconRect(renderer_->viewBoxF().size(), box, options_.fit));
    if (options_.color) {
      // Source-in: the picture's coverage in one colour.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(box, options_.color->resolve());
    }
  }
  if (options_.blurSigma > 0 && std::isfinite(options_.blurSigma)) {
    gaussianBlur(image, std::min(options_.blurSigma, kMaxBlurSigma) * pixelRatio);
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

void SafeSvgAsset::paintEvent(QPaintEvent*) {
  if (!renderer_) return;
  QPainter painter(this);
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
  const QPixmap pixmap = picture(ratio);
  if (!pixmap.isNull()) painter.drawPixmap(QPointF(0, std::isfinite(options_.offsetY) ? options_.offsetY : 0), pixmap);
}

}  // namespace kw::detail
