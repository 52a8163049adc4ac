#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/system/market_package_files.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// --- Market records ------------------------------------------------------------
// The maker's service describes market items in JSON whose member names and
// value types vary: an id as "id", "extend_id" or "extendId", numbers as
// numbers or texts, flags as booleans, "1" or "yes". Reading never fails: a
// missing or unusable member gives an empty text, 0, false or an empty list.

struct MarketExtensionVersionInfo {
  qint64 id = 0;
  QString version{};
  qint64 size = 0;
  QString downloadUrl{};
  QString detailed{};  // the version's release notes
  qint64 status = 0;
  QString createdAt{};
  QString updatedAt{};

  static MarketExtensionVersionInfo fromJson(const Value& value);
};

struct MarketExtensionAuthorInfo {
  QString name{};
  bool certified = false;

  static MarketExtensionAuthorInfo fromJson(const Value& value);
};

// A category reference carried by an item.
struct MarketExtensionCategoryInfo {
  QString id{};
  QString title{};

  static MarketExtensionCategoryInfo fromJson(const Value& value);
};

struct MarketExtensionChangeLog {
  QString version{};
  QString createdAt{};
  QString detailed{};

  static MarketExtensionChangeLog fromJson(const Value& value);
  bool hasDisplayContent() const;
};

struct MarketExtension;

// An entry of the category list.
struct MarketExtensionCategory {
  QString id{};
  QString name{};

  // A map: "id" and "title" (each falling back to the other); any other
  // value: its trimmed text form as both.
  static MarketExtensionCategory fromRaw(const Value& value);
  QString displayName() const;
  bool matchesFilterValue(const QString& value) const;
  bool matchesExtension(const MarketExtension& extension) const;
  bool sameIdentity(const MarketExtensionCategory& other) const;

  // The value of the first key present whose value is not null and, when a
  // text, not blank; untrimmed. None when no key qualifies.
  static std::optional<Value> _pickAny(const Value& map, const QStringList& keys);
  static QString _pickString(const Value& map, const QStringList& keys, const QString& fallback = {});
};

// The fields copyWith replaces; an absent one is copied.
struct MarketExtensionChanges {
  std::optional<QString> categoryTitle{};
  std::optional<QString> currentVersion{};
  std::optional<QString> detail{};
  std::optional<bool> enabled{};
  std::optional<bool> installed{};
  std::optional<QString> installedAt{};
  std::optional<MarketExtensionVersionInfo> latestVersion{};
};

// One market item.
struct MarketExtension {
  QString id{};
  QString pid{};
  qint64 author = 0;  // the author's user id
  QString title{};
  QString thumbnails{};
  QString describe{};  // short description
  QString detail{};    // long description, markdown
  QString mode{};      // the kind of extension, e.g. "blueprint"
  QString market{};    // market scope words
  QString categoryText{};
  qint64 downloadCount = 0;
  double score = 0;  // average rating
  QString version{};
  qint64 size = 0;
  QString releaseTime{};
  QString updateTime{};
  QString createdAt{};
  QString updatedAt{};
  QStringList categoryIds{};
  QList<MarketExtensionCategoryInfo> categoryInfos{};
  QString categoryTitle{};
  MarketExtensionAuthorInfo authorInfo{};
  QString authorName{};
  MarketExtensionVersionInfo latestVersion{};
  QList<MarketExtensionChangeLog> changeLogs{};
  bool installed = false;
  bool enabled = true;
  QString currentVersion{};  // the installed version
  QString installedAt{};

  static MarketExtension fromJson(const Value& map);
  MarketExtension copyWith(const MarketExtensionChanges& changes) const;

  QString name() const;
  QString description() const;
  QString type() const;
  QString marketType() const;
  QString category() const;
  QStringList categoryNames() const;
  QString categoryId() const;
  QString displayAuthorName() const;
  QString releaseNotes() const;
  QString latestAvailableVersion() const;
  QString installedVersion() const;
  bool hasUpdate() const;
  // The thumbnail address as given, trimmed.
  QString effectiveThumbnailUrl() const { return thumbnails.trimmed(); }

  // The map with its nested "extend" map's members written over it.
  static Value _flattenExtensionJson(const Value& map);
  static QList<MarketExtensionCategoryInfo> _parseCategoryInfos(const Value& value);
  static QList<MarketExtensionChangeLog> _parseChangeLogs(const Value& value);
};

struct MarketExtensionComment {
  QString uid{};
  QString role{};
  QString authorName{};
  bool certified = false;
  double score = 0;
  QString details{};  // the comment text
  QString createdAt{};
  QString updatedAt{};
  QList<MarketExtensionComment> replies{};

  static MarketExtensionComment fromJson(const Value& map);
  QString displayAuthorName() const;
  bool hasDisplayContent() const;
};

// The answer of the download-information request.
struct MarketExtensionDownloadInfo {
  QString pid{};
  QString title{};
  QString version{};
  QString downloadUrl{};

  static MarketExtensionDownloadInfo fromJson(const Value& map);
};

// "all"/"universal" as spot and futures, a text naming spot or futures
// (or contracts) as that one, any other text as itself; blank: none.
QStringList _resolveMarketExtensionMarketTypes(const QString& text);
// Spot and futures words in the user's language; other texts unchanged.
QString _localizedMarketExtensionMarketType(const QString& text);
// The label of an author or admin role; empty for any other role.
QString _commentRoleLabel(const QString& role);
QList<MarketExtensionComment> _parseNestedMarketExtensionComments(const Value& value);

// The conversions the records read with; exposed for the service's parsers.
Value _normalizeMarketExtensionMap(const Value& value);
QString _pickMarketExtensionString(const Value& map, const QStringList& keys, const QString& fallback = {});
bool _toMarketExtensionBool(const Value& value, bool fallback = false);
double _toMarketExtensionDouble(const Value& value);
qint64 _toMarketExtensionInt(const Value& value);
QStringList _toMarketExtensionStringList(const Value& value);

// --- Service calls ---------------------------------------------------------------

// A package installed into the market folder.
struct MarketExtensionDownloadedFile {
  MarketExtensionDownloadInfo downloadInfo{};
  QString version{};  // of the document as written
};

struct MarketExtensionSnapshot {
  QList<MarketExtension> extensions{};
  QList<MarketExtensionCategory> categories{};
  // False when either list did not answer: an empty list then says nothing
  // of the market.
  bool answered = true;
};

// The extension market's requests to the maker's service (its client API,
// the maker address followed by "/api"). It keeps nothing between calls and
// never fails to its caller: lists come back empty, records as none and
// confirmations as false. Requests carry the login token, when there is
// one, in the maker's four login headers; the HTTP client sends those to
// the maker's origin only.
class ExtensionService : public Service {
 public:
  static ExtensionService& to() { return find<ExtensionService>(); }

  // Categories first, then the market list, the items' category names
  // filled in from the categories.
  QCoro::Task<MarketExtensionSnapshot> fetchSnapshot();
  QCoro::Task<QList<MarketExtension>> fetchMarketExtensions();
  // The logged-in user's installed list, as the service records it.
  QCoro::Task<QList<MarketExtension>> fetchInstalledExtensions();
  QCoro::Task<QList<MarketExtensionCategory>> fetchMarketCategories();
  // A request pid or an identifier from a link (outside input): it goes out
  // as one encoded path segment and is never printed.
  QCoro::Task<std::optional<MarketExtension>> fetchExtensionDetail(QString id);
  QCoro::Task<QList<MarketExtensionComment>> fetchExtensionComments(QString pid);
  // The score is kept within 1..5; details are sent trimmed.
  QCoro::Task<bool> saveExtensionScore(QString pid, int score, QString details);
  QCoro::Task<std::optional<MarketExtensionDownloadInfo>> fetchExtensionDownloadInfo(QString pid);
  // Tells the service the user removed the extension; true when it agreed.
  QCoro::Task<bool> uninstallExtension(QString pid);

  // The trimmed pid, or the trimmed id when the pid is blank: the pid of
  // every request about an existing record.
  static QString _resolveExtensionPid(const MarketExtension& extension);
  static QString _firstNotEmptyString(const QStringList& texts);
  static Value _normalizeMap(const Value& value) { return _normalizeMarketExtensionMap(value); }

  // The answer parsers, exposed for their tests.
  static std::optional<Value> _resolveListPayload(const Value& payload, const QStringList& keys);
  static Value _resolveObjectPayload(const Value& map);
  // 2xx, and no "code" or one that reads as the integer 0 (a code that does
  // not read as a number is a refusal).
  static bool _isSuccessResponse(int statusCode, const Value& data);
  static QList<MarketExtension> _hydrateCategoryNames(const QList<MarketExtension>& extensions,
                                                      const QList<MarketExtensionCategory>& categories);
  static const QStringList& extensionListKeys();
  static const QStringList& commentListKeys();

  // Downloads the extension's package and installs it as one file of the
  // workspace's market folder. upgrade replaces an installed copy, whose
  // document id preserveBlueprintId keeps (empty for a fresh install).
  // None when there is nothing to fetch, the download fails or the package
  // is not a checked blueprint; nothing is left installed then. Throws when
  // the market folder cannot be made.
  QCoro::Task<std::optional<MarketExtensionDownloadedFile>> downloadExtensionPackage(
      MarketExtension extension, bool upgrade, MarketExtensionDownloadInfo downloadInfo, QString preserveBlueprintId);

  static constexpr qint64 kPackageTimeoutMs = 60'000;
  // The most bytes a package download may bring: the package codec's cap.
  static qint64 packageByteCap();
  // For tests: a smaller cap, 0 for the codec's.
  void setPackageByteCap(qint64 bytes) { packageByteCap_ = bytes; }
  // For tests: the file steps of an install; null for the real ones.
  void setFileOperations(MarketFileOperations* files) { files_ = files; }
  // For tests: where installs go; empty for the data folder's market folder.
  void setMarketFolder(QString folder) { marketFolder_ = std::move(folder); }

  void onClose() override { lifetime_.release(); }

 private:
  // The answer's payload for the list fetches; none when the request failed
  // (no address, the network, a status outside 2xx).
  static QCoro::Task<std::optional<Value>> fetchPayload(QString url);
  QCoro::Task<QList<MarketExtension>> _fetchExtensionList(QString path);
  static QString endpoint(const QString& path);
  static QString endpoint(const QString& path, const QString& segment);
  static Value _authHeaders();

  Lifetime lifetime_;
  qint64 packageByteCap_ = 0;
  MarketFileOperations* files_ = nullptr;
  QString marketFolder_;
};

}  // namespace kw
