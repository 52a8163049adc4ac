#pragma once
// Installing a downloaded market package into the workspace's market
// folder: its identity, its check, its file name and the safe write that
// replaces an older copy. No network here; safe on the UI thread.
#include "blueprint_core/models/blueprint_document.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace kw {

// What the installer needs of the market's extension record.
struct MarketPackageExtension {
  QString id{};
  QString pid{};
  QString name{};
  QString version{};
  QString latestAvailableVersion{};
};

// What the installer needs of the market's download information.
struct MarketPackageDownloadInfo {
  QString downloadUrl{};
  QString title{};
  QString version{};
  QString pid{};
};

// The file operations of an install, so that tests can fail each step.
class MarketFileOperations {
 public:
  virtual ~MarketFileOperations() = default;
  // The whole file written and flushed to disk.
  virtual bool writeFile(const QString& path, const QByteArray& bytes);
  virtual bool exists(const QString& path);
  virtual bool rename(const QString& from, const QString& to);
  virtual bool remove(const QString& path);
  static MarketFileOperations& standard();
};

namespace market_package {

struct WriteResult {
  QString file;                   // the file now at the target path
  BlueprintDocumentPtr document;  // as written
};

// The request pid: the trimmed pid, else the trimmed id.
QString resolveExtensionPid(const MarketPackageExtension& extension);
// \ / : * ? " < > | and control characters made "_", white-space runs one
// blank, trimmed.
QString sanitizeFileName(const QString& text);
// "<name>-<pid>[-v<version>].blueprint".
QString buildDownloadFileName(const MarketPackageDownloadInfo& info, const MarketPackageExtension& extension);
QString joinPath(const QString& folder, const QString& name);
// The document's trimmed id and the trimmed texts of its extension
// metadata members, blanks left out.
QSet<QString> extensionKeys(const BlueprintDocument& document);
// The trimmed ids of the documents directly in each folder, each file
// read once.
QSet<QString> workspaceIds(const QStringList& folders);
// The id the installed document takes; takenIds are the ids already in
// the local and the market folders, packageHash the package's SHA-256 in hex.
QString resolveTargetId(const QSet<QString>& takenIds, const QString& extendPid, const QString& packageId,
                        const QString& packageHash, const QString& preserveBlueprintId);
// A document may run: a shipped runtime bundle passes the hosting's check
// of such plans, a compiled-only package must carry one, and a source
// document must compile.
bool validateDocument(const BlueprintDocumentPtr& document);
// Local time without a zone, three fractional digits, six when the
// microseconds are not zero.
QString downloadedAtText(qint64 epochUs);
// Decodes the bytes under the package caps, gives the document its market
// identity and writes it into marketFolder. After the final rename the
// install has succeeded: later clean-up failures are only logged.
std::optional<WriteResult> writeMarketBlueprintWorkspaceFile(const QByteArray& bytes, bool upgrade,
                                                             const QString& marketFolder,
                                                             const MarketPackageDownloadInfo& info,
                                                             const MarketPackageExtension& extension,
                                                             const QString& preserveBlueprintId, qint64 nowUs,
                                                             MarketFileOperations& files);
// Deletes the other workspace files of the folder that carry one of keys.
void deletePreviousMarketBlueprintFiles(const QString& marketFolder, const QSet<QString>& keys, const QString& keepPath,
                                        MarketFileOperations& files);

}  // namespace market_package
}  // namespace kw
