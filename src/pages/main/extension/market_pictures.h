#pragma once

#include "foundation/observable.h"
#include "foundation/shared_run.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace kw {

// The market's pictures (extension thumbnails). A picture is fetched only
// over https from the maker's host or a host of KWELT_MARKET_HOSTS, with no
// login headers and no redirects, and only when it is at most kMaxBytes and
// kMaxSide pixels on each side; everything else counts as no picture, which
// the thumbnails show as their generated stand-in. Each address is fetched
// once per run: pictures and failures are kept, shrunk to kKeptSide.
// One instance serves every thumbnail of the run.
class MarketPictures {
 public:
  static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
  static constexpr int kMaxSide = 2048;
  static constexpr int kKeptSide = 256;
  static constexpr qint64 kTimeoutMs = 30'000;

  static MarketPictures& shared();

  // Whether the address is one a picture may come from.
  static bool mayFetch(const QString& address);
  // The decoded raster picture (PNG, JPEG, GIF, WebP or BMP) within the
  // caps, shrunk to kKeptSide; none for anything else.
  static std::optional<QImage> decodePicture(const QByteArray& bytes);

  // What is known of the address: none while it was never fetched, else
  // the picture or, after a failure, an empty one.
  std::optional<QImage> known(const QString& address) const;
  // The picture of the address, fetched once however many ask; a null
  // image for an address that may not be fetched or a failure.
  QCoro::Task<QImage> picture(QString address);

  // Forgets every picture and drops the fetches under way (tests).
  void clear();

 private:
  QCoro::Task<void> fetch(QString address, LifetimeGuard guard);

  QHash<QString, QImage> known_;
  QHash<QString, SharedRun> running_;
  Lifetime lifetime_;
};

}  // namespace kw
