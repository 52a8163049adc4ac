#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/system/market_package_files.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// A package installed into the market folder.
struct MarketExtensionDownloadedFile {
  MarketPackageDownloadInfo downloadInfo;
  QString version;  // of the document as written
};

// The extension market's requests.
class ExtensionService : public Service {
 public:
  static ExtensionService& to() { return find<ExtensionService>(); }

  // The details of one extension, none when there are none. The id may come
  // from a link (outside input): a request carries it as one encoded path
  // segment. Until the market exists this says so and finds nothing.
  QCoro::Task<std::optional<Value>> fetchExtensionDetail(QString id);

  // Downloads the extension's package and installs it as one file of the
  // workspace's market folder. upgrade replaces an installed copy, whose
  // document id preserveBlueprintId keeps (empty for a fresh install).
  // None when there is nothing to fetch, the download fails or the package
  // is not a checked blueprint; nothing is left installed then. Throws when
  // the market folder cannot be made.
  QCoro::Task<std::optional<MarketExtensionDownloadedFile>> downloadExtensionPackage(
      MarketPackageExtension extension, bool upgrade, MarketPackageDownloadInfo downloadInfo,
      QString preserveBlueprintId);

  static constexpr qint64 kPackageTimeoutMs = 60'000;
  // The most bytes a package download may bring: the package codec's cap.
  static qint64 packageByteCap();
  // For tests: a smaller cap, 0 for the codec's.
  void setPackageByteCap(qint64 bytes) { packageByteCap_ = bytes; }
  // For tests: the file steps of an install; null for the real ones.
  void setFileOperations(MarketFileOperations* files) { files_ = files; }

  void onClose() override { lifetime_.release(); }

 private:
  Lifetime lifetime_;
  qint64 packageByteCap_ = 0;
  MarketFileOperations* files_ = nullptr;
};

}  // namespace kw
