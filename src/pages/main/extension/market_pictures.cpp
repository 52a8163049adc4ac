#include "pages/main/extension/market_pictures.h"

#include "services/system/market_package_download.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace kw {

MarketPictures& MarketPictures::shared() {
  static MarketPictures pictures;
  return pictures;
}

bool MarketPictures::mayFetch(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return isTrustedMarketAddress(url);
}

std::optional<QImage> MarketPictures::decodePicture(const QByteArray& bytes) {
  static const QByteArrayList kFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
  if (bytes.isEmpty() || bytes.size() > kMaxBytes) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  if (!kFormats.contains(reader.format().toLower())) return std::nullopt;
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  if (image.width() > kKeptSide || image.height() > kKeptSide) {
    image = image.scaled(kKeptSide, kKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

std::optional<QImage> MarketPictures::known(const QString& address) const {
  const auto it = known_.constFind(address);
  if (it == known_.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<QImage> MarketPictures::picture(QString address) {
  if (!mayFetch(address)) co_return QImage();
  if (const std::optional<QImage> kept = known(address)) co_return *kept;
  const LifetimeGuard guard = lifetime_.guard();
  const Completion run = running_[address].join([this, address, guard] { return fetch(address, guard); });
  co_await run.wait();
  if (!guard) co_return QImage();
  co_return known_.value(address);
}

QCoro::Task<void> MarketPictures::fetch(QString address, LifetimeGuard guard) {
  const std::optional<QByteArray> bytes = co_await downloadPackageBytes(address, kMaxBytes, kTimeoutMs);
  if (!guard) co_return;
  const std::optional<QImage> image = bytes ? decodePicture(*bytes) : std::nullopt;
  known_.insert(address, image.value_or(QImage()));
}

void MarketPictures::clear() {
  lifetime_.release();
  known_.clear();
  running_.clear();
}

}  // namespace kw
