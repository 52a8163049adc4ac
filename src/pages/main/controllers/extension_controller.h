#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "services/system/extension_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintController;
class BlueprintDocument;
class InputTextController;

// The extension market page's observable state; the screens rebuild when a
// value changes.
struct MarketState {
  // The installed panel ("My Extensions").
  ObservableList<MarketExtension> installedExtensions;
  // The market list, with the local install state applied.
  ObservableList<MarketExtension> marketExtensions;
  // Comments of the open detail.
  ObservableList<MarketExtensionComment> comments;
  ObservableList<MarketExtensionCategory> marketCategories;
  // The extension whose detail is open.
  ObservableValue<std::optional<MarketExtension>> selectedExtension;
  // The submitted search text, trimmed.
  ObservableValue<QString> searchKeyword;
  ObservableValue<QString> activeCategory{QStringLiteral("__all__")};
  ObservableValue<QString> activeMarketType{QStringLiteral("__all__")};
  // The text of the error that ended the last load; empty otherwise.
  ObservableValue<QString> errorMessage;
  ObservableValue<bool> isLoading{false};
  ObservableValue<bool> isDetailLoading{false};
  ObservableValue<bool> isActionLoading{false};
  ObservableValue<bool> isScoreSubmitting{false};
  ObservableValue<bool> isCommentsLoading{false};
  // Request pid of the installed-panel item whose action runs; empty when
  // none.
  ObservableValue<QString> actionExtensionPid;
};

namespace detail {

// What the workspace says about one installed market document.
struct LocalExtensionInstallInfo {
  QString marketVersion;  // the version it was installed as; may be empty
  QString installedAt;    // local ISO-8601 without a zone, or empty
};

// The market documents of the workspace, read afresh for each load.
struct LocalExtensionSnapshot {
  // By identity key (see ExtensionController::extensionIdentityKeys).
  QHash<QString, LocalExtensionInstallInfo> installInfoByKey;
  // One record per extension, in workspace order.
  QList<MarketExtension> extensions;
};

}  // namespace detail

// The controller of the extension market page and the extension details
// page: the market list and categories from the maker's service, the
// user's installed extensions (from the service and from the market
// documents of the local workspace, which decide what counts as
// installed), the open detail with its comments, filters and search.
//
// Records are compared by identity: an id matches ids, a pid matches pids,
// never one the other, so one extension's id that happens to equal
// another's pid keeps them apart.
//
// Loads that overlap carry a generation number (market and installed-panel
// loads share one, comment requests have their own); a load that is no
// longer current after an awaited step writes nothing more. Everything
// runs on the UI event loop.
class ExtensionController : public Service {
 public:
  static inline const QString kAll = QStringLiteral("__all__");

  ExtensionController();
  ~ExtensionController() override;
  static ExtensionController& to() { return find<ExtensionController>(); }

  // Binds the login watcher; the first load (which drops the selection)
  // follows on the next turn of the loop.
  void onInit() override;
  void onReady();
  // Every running load and comment request drops its result.
  void onClose() override;

  MarketState& state() { return state_; }
  const MarketState& state() const { return state_; }
  // Backs the market's search field; none once the controller is closed.
  InputTextController* searchController() const { return searchController_.get(); }
  const std::optional<MarketExtension>& selectedExtension() const { return state_.selectedExtension.current(); }
  std::vector<MarketExtension> installedExtensions() const { return state_.installedExtensions.items(); }

  // ---- Loads ---------------------------------------------------------------
  // Entering the market tab: a load unless one runs.
  void refreshOnEnter(bool keepSelection = true);
  // The market page's first frame and the installed panel's refresh button.
  QCoro::Task<void> refreshExtensions();
  // Reloads the installed panel alone; supersedes a running market load.
  QCoro::Task<void> refreshInstalledPanel();
  // What a login asks for, when the market controller is registered or can
  // be made; nothing otherwise.
  static QCoro::Task<void> refreshIfAvailable();
  static QCoro::Task<void> refreshInstalledPanelIfAvailable();
  // The local snapshot, the user's installed list, then categories and the
  // market list. Errors end up in state().errorMessage.
  QCoro::Task<void> loadMarket(bool keepSelection);

  // ---- Detail --------------------------------------------------------------
  // Opens the detail of a market item and fetches its full record and
  // comments.
  QCoro::Task<void> selectExtension(MarketExtension extension);
  void closeDetail();
  QCoro::Task<void> loadExtensionComments(MarketExtension extension);

  // Shows the details of the extension with this id (a link's); a blank id
  // does nothing.
  virtual QCoro::Task<void> openExtensionDetailById(QString id);

  // ---- Filters and the visible list ------------------------------------------
  // "__all__", then the market types of the list's records, first seen first.
  QStringList marketTypes() const;
  // "__all__", then the service's category names, or without them the
  // records' category texts.
  QStringList categories() const;
  void setMarketType(const QString& value);
  void setCategory(const QString& value);
  // The given text, or without one the search field's; trimmed.
  void submitSearch(std::optional<QString> text = std::nullopt);
  // The market list through the filters and the search, most downloaded
  // first, then best scored.
  std::vector<MarketExtension> visibleMarketExtensions() const;

  // ---- Install, upgrade and uninstall ------------------------------------------
  // The details page acts on the selection, the installed panel on its
  // item. One action runs at a time per extension, whatever started it;
  // an action from the panel blocks every other. Upgrade and uninstall
  // refuse while a mount of the extension runs and ask first, naming the
  // stopped mounts they will synchronise or remove.
  QCoro::Task<void> installSelectedExtension();
  QCoro::Task<void> upgradeSelectedExtension();
  QCoro::Task<void> uninstallSelectedExtension();
  // Installs, or upgrades an installed extension with a newer version.
  QCoro::Task<void> downloadAndInstallUserExtension(MarketExtension extension);
  QCoro::Task<void> upgradeUserExtension(MarketExtension extension);
  QCoro::Task<void> uninstallUserExtension(MarketExtension extension);
  // An installed blueprint extension with a newer valid version.
  static bool canUpgradeExtension(const MarketExtension& extension);
  // The installed panel's action runs on this extension.
  bool isItemActionLoading(const MarketExtension& extension) const;

  // ---- Scores --------------------------------------------------------------------
  // True once the service saved it; the comment then shows at once, also
  // before the service lists it. One submission at a time.
  QCoro::Task<bool> submitExtensionScore(QString details, MarketExtension extension, int score);

  // ---- Identity ------------------------------------------------------------
  // A record's identity keys: its trimmed id and its trimmed pid, each
  // marked with the kind it is, blanks left out (zero, one or two keys).
  static QStringList extensionIdentityKeys(const MarketExtension& record);
  static QString idIdentityKey(const QString& id);
  static QString pidIdentityKey(const QString& pid);
  // The key (one of the above) is one of the record's identity keys.
  static bool isExtensionIdentityMatched(const MarketExtension& record, const QString& key);
  // Equal trimmed ids, or equal trimmed pids, blanks matching nothing.
  static bool isSameExtension(const MarketExtension& a, const MarketExtension& b);
  // first, then the items of second that are not the same extension as one
  // already taken.
  static QList<MarketExtension> mergeExtensionSources(const QList<MarketExtension>& first,
                                                      const QList<MarketExtension>& second);
  // The pid of every service call about the record.
  static QString requestPid(const MarketExtension& record) { return ExtensionService::_resolveExtensionPid(record); }

  // Identity keys of a workspace document, in the same marked form: the
  // extension ids and pids its metadata names; a document that names none
  // counts its own id as both.
  static QStringList blueprintDocumentExtensionKeys(const BlueprintDocument& document);
  static bool blueprintDocumentMatchesExtension(const BlueprintDocument& document, const MarketExtension& extension);
  // The version the document was installed as: metadata "marketVersion",
  // "market_version", else its own version; trimmed.
  static QString blueprintDocumentMarketVersion(const BlueprintDocument& document);

 private:
  // ---- Display data and state merges -------------------------------------
  void cacheExtensionDisplayData(const QList<MarketExtension>& records);
  std::optional<MarketExtension> cachedExtensionDisplayData(const MarketExtension& record) const;
  MarketExtension hydrateExtensionDisplayData(const MarketExtension& record) const;
  MarketExtension mergeInstalledState(const MarketExtension& record) const;
  void replaceMarketItem(const MarketExtension& record);
  void replaceInstalledItem(const MarketExtension& record);
  void refreshSelectedFromLatestList();
  static MarketExtension mergeSelectedDetailData(const MarketExtension& selected, const MarketExtension& latest);

  // ---- Neighbours and alerts -------------------------------------------------
  static bool hasUserSession();
  static BlueprintController* blueprintControllerOrNull();
  // Where an alert can show: the focused view, else the main window's
  // navigation or overlay, each only in a shown window; none otherwise.
  static QObject* resolveAlertContext();
  // True only when the alert was confirmed; without a context nothing shows
  // and a confirmation counts as declined.
  QCoro::Task<bool> showAlert(QString message, QString title, AppAlertType kind, QString confirmText = {});

  // ---- The local workspace ---------------------------------------------------
  QCoro::Task<detail::LocalExtensionSnapshot> localInstalledExtensionSnapshot();
  MarketExtension marketExtensionFromLocalBlueprint(const BlueprintDocument& document, const BlueprintController& editor,
                                                    const detail::LocalExtensionInstallInfo& info) const;
  QList<MarketExtension> applyLocalInstalledState(
      const QList<MarketExtension>& records,
      const QHash<QString, detail::LocalExtensionInstallInfo>& installInfoByKey) const;
  static std::optional<detail::LocalExtensionInstallInfo> localInstallInfoForExtension(
      const MarketExtension& record, const QHash<QString, detail::LocalExtensionInstallInfo>& installInfoByKey);
  void applyLocalExtensionSnapshot(const detail::LocalExtensionSnapshot& snapshot, bool keepSelection);
  void applyInstalledPanelSources(bool keepSelection, const detail::LocalExtensionSnapshot& snapshot);
  void refreshInstalledPanelState(bool keepSelection, const detail::LocalExtensionSnapshot& snapshot,
                                  const QList<MarketExtension>& records);

  // ---- Loads -----------------------------------------------------------------
  void bindAuthStateWatcher();
  // The next load generation; a user without a session has no server
  // installed list any more.
  int beginLoad();
  void takeServerInstalledList(QList<MarketExtension> installed);
  // The records with category names from the market's known categories.
  QList<MarketExtension> withKnownCategoryNames(const QList<MarketExtension>& records) const;
  QList<MarketExtension> marketList() const;

  // ---- Filters -----------------------------------------------------------------
  void normalizeActiveFilters();
  bool hasCategoryFilterValue(const QString& value) const;
  bool isCategoryMatched(const MarketExtension& record, const QString& value) const;

  // ---- Actions -------------------------------------------------------------------
  bool isItemActionBusy() const;
  static bool isBlueprintExtension(const MarketExtension& extension);
  // Takes the extension's action lock; false when an action on it runs.
  bool takeActionLock(const MarketExtension& extension);
  // Runs the action under the extension's lock and the busy marker of the
  // place that started it (the details page or the installed panel).
  QCoro::Task<void> runExclusiveAction(MarketExtension extension, bool fromDetails,
                                       QCoro::Task<bool> (ExtensionController::*action)(MarketExtension));
  static QCoro::Task<void> noAction() { co_return; }
  QCoro::Task<bool> downloadAndInstallExtension(MarketExtension extension);
  QCoro::Task<std::optional<MarketExtensionDownloadInfo>> resolveDownloadInfoForExtension(MarketExtension extension);
  // True when installed; a failure shows why.
  QCoro::Task<bool> downloadAndInstallOrUpgradeExtension(MarketExtension extension, bool upgrade,
                                                         QString preserveBlueprintId);
  void markExtensionInstalledLocally(const MarketExtension& extension, const QString& version);
  void upsertInstalledItem(const MarketExtension& record);
  QCoro::Task<bool> upgradeExtension(MarketExtension extension);
  // The id of the market document an upgrade replaces; empty for none.
  QCoro::Task<QString> primaryLocalBlueprintForExtension(MarketExtension extension);
  QCoro::Task<void> syncStoppedMountsAfterUpgrade(MarketExtension extension);
  // The mounts of the extension's market documents.
  QCoro::Task<std::vector<BlueprintTradeMount>> blueprintMountsForExtension(MarketExtension extension);
  bool isMountRunning(const BlueprintTradeMount& mount) const;
  bool hasRunningBlueprintMount(const std::vector<BlueprintTradeMount>& mounts) const;
  // The mounts an upgrade or uninstall may go on with: none runs, before
  // the question and after it, and the user confirmed. None otherwise.
  QCoro::Task<std::optional<std::vector<BlueprintTradeMount>>> mountsOnceConfirmed(MarketExtension extension,
                                                                                  bool upgrade);
  QCoro::Task<bool> confirmUpgradeExtension(MarketExtension extension, int mountCount);
  QCoro::Task<bool> confirmUninstallExtension(MarketExtension extension, int mountCount);
  QCoro::Task<bool> uninstallExtensionWithGuards(MarketExtension extension);
  QCoro::Task<void> cleanupBlueprintMounts(std::vector<BlueprintTradeMount> mounts);
  QCoro::Task<void> cleanupLocalInstalledExtension(MarketExtension extension);

  // ---- Scores and opening by id ------------------------------------------------
  void ensureSubmittedCommentVisible(const QString& details, const MarketExtension& extension, int score);
  static QString currentUserUidText();
  static QString currentUserIdText();
  static QString currentUserCommentRole(const MarketExtension& extension);
  std::optional<MarketExtension> findExtensionByIdentity(const QString& id) const;
  // Until no market load runs, at most 8 s.
  QCoro::Task<void> waitForMarketLoad();

  MarketState state_;
  std::unique_ptr<InputTextController> searchController_;
  int loadGeneration_ = 0;
  int commentGeneration_ = 0;
  QList<MarketExtension> serverInstalledExtensions_;
  // By identity key; only grows while the controller lives.
  QHash<QString, MarketExtension> displayDataCache_;
  bool authWatcherBound_ = false;
  // Request pids of the extensions an action runs on.
  QSet<QString> actionLocks_;
  Lifetime authWatcher_;
  Lifetime lifetime_;
};

}  // namespace kw
