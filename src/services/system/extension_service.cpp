#include "services/system/extension_service.h"

#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "foundation/diagnostics.h"
#include "services/database/database_service.h"
#include "services/system/market_package_download.h"

#include <chrono>

namespace kw {

QCoro::Task<std::optional<Value>> ExtensionService::fetchExtensionDetail(QString id) {
  // The id is not printed: it is outside input.
  if (!id.trimmed().isEmpty()) debugPrint(QStringLiteral("[extension][detail] extension market not available"));
  co_return std::nullopt;
}

namespace {

// The market's stamps carry the wall clock's real microseconds.
qint64 wallClockMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

qint64 ExtensionService::packageByteCap() { return BlueprintPackageLimits{}.maxTotalBytes; }

QCoro::Task<std::optional<MarketExtensionDownloadedFile>> ExtensionService::downloadExtensionPackage(
    MarketPackageExtension extension, bool upgrade, MarketPackageDownloadInfo downloadInfo,
    QString preserveBlueprintId) {
  if (market_package::resolveExtensionPid(extension).isEmpty() || !isRegistered<DatabaseService>() ||
      downloadInfo.downloadUrl.trimmed().isEmpty()) {
    co_return std::nullopt;
  }
  const LifetimeGuard alive = lifetime_.guard();
  const QString marketFolder =
      co_await DatabaseService::to().ensureDataSubdirectory(QStringLiteral("blueprint/market"));
  if (!alive) co_return std::nullopt;
  const qint64 cap = packageByteCap_ > 0 ? packageByteCap_ : packageByteCap();
  const std::optional<QByteArray> bytes =
      co_await downloadPackageBytes(downloadInfo.downloadUrl, cap, kPackageTimeoutMs);
  if (!alive || !bytes) co_return std::nullopt;
  const std::optional<market_package::WriteResult> written = market_package::writeMarketBlueprintWorkspaceFile(
      *bytes, upgrade, marketFolder, downloadInfo, extension, preserveBlueprintId, wallClockMicros(),
      files_ ? *files_ : MarketFileOperations::standard());
  if (!written) co_return std::nullopt;
  co_return MarketExtensionDownloadedFile{std::move(downloadInfo), written->document->version()};
}

}  // namespace kw
