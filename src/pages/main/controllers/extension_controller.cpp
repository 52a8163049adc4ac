#include "pages/main/controllers/extension_controller.h"

#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/kit_window_shell.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "services/auth/auth_service.h"

#include <QWidget>

namespace kw {

using detail::LocalExtensionSnapshot;

namespace {

std::vector<MarketExtension> vectorOf(const QList<MarketExtension>& items) {
  return std::vector<MarketExtension>(items.begin(), items.end());
}

bool isInShownWindow(QObject* object) {
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (auto* widget = qobject_cast<QWidget*>(o)) return widget->window() != nullptr && widget->window()->isVisible();
  }
  return false;
}

}  // namespace

ExtensionController::ExtensionController() : searchController_(std::make_unique<InputTextController>()) {}

ExtensionController::~ExtensionController() {
  authWatcher_.release();
  lifetime_.release();
}

void ExtensionController::onInit() {
  bindAuthStateWatcher();
  scheduler().post([this, guard = lifetime_.guard()] {
    if (guard) onReady();
  });
}

void ExtensionController::onReady() { refreshOnEnter(false); }

void ExtensionController::onClose() {
  ++loadGeneration_;
  ++commentGeneration_;
  authWatcher_.release();
  authWatcherBound_ = false;
  lifetime_.release();
  searchController_.reset();
}

// ---- Neighbours and alerts ----------------------------------------------------

bool ExtensionController::hasUserSession() {
  AuthService* auth = tryFind<AuthService>();
  if (!auth) return false;
  if (auth->loggedIn().current()) return true;
  const std::optional<SecretText>& token = auth->token().current();
  return token && !token->reveal().trimmed().isEmpty();
}

BlueprintController* ExtensionController::blueprintControllerOrNull() { return tryFind<BlueprintController>(); }

QObject* ExtensionController::resolveAlertContext() {
  const ServiceRegistry& registry = ServiceRegistry::instance();
  for (QObject* candidate : {static_cast<QObject*>(KitWindowShell::focusedContext()), registry.navigatorContext(),
                             registry.overlayContext()}) {
    if (isInShownWindow(candidate)) return candidate;
  }
  return nullptr;
}

QCoro::Task<bool> ExtensionController::showAlert(QString message, QString title, AppAlertType kind,
                                                QString confirmText) {
  QObject* context = AppAlertDialog::presenter() ? resolveAlertContext() : nullptr;
  if (!context) co_return false;
  AppAlertOptions named;
  named.title = title;
  if (!confirmText.isEmpty()) named.confirmText = confirmText;
  auto shown = AppAlertDialog::show(context, message, kind, std::move(named));
  const std::optional<bool> answer = co_await std::move(shown);
  co_return answer.value_or(false);
}

// ---- Loads ------------------------------------------------------------------------

void ExtensionController::bindAuthStateWatcher() {
  if (authWatcherBound_) return;
  AuthService* auth = tryFind<AuthService>();
  if (!auth) return;
  authWatcherBound_ = true;
  auth->loggedIn().changes([this](const bool&) { spawn(loadMarket(true)); }, authWatcher_);
}

void ExtensionController::refreshOnEnter(bool keepSelection) {
  bindAuthStateWatcher();
  if (!state_.isLoading.current()) spawn(loadMarket(keepSelection));
}

QCoro::Task<void> ExtensionController::refreshExtensions() {
  bindAuthStateWatcher();
  return loadMarket(true);
}

QCoro::Task<void> ExtensionController::refreshIfAvailable() {
  ExtensionController* controller = isRegistered<ExtensionController>() ? tryFind<ExtensionController>() : nullptr;
  if (!controller) co_return;
  auto refreshing = controller->refreshExtensions();
  co_await std::move(refreshing);
}

QCoro::Task<void> ExtensionController::refreshInstalledPanelIfAvailable() {
  ExtensionController* controller = isRegistered<ExtensionController>() ? tryFind<ExtensionController>() : nullptr;
  if (!controller) co_return;
  auto refreshing = controller->refreshInstalledPanel();
  co_await std::move(refreshing);
}

int ExtensionController::beginLoad() {
  const int generation = ++loadGeneration_;
  if (!hasUserSession()) serverInstalledExtensions_.clear();
  return generation;
}

void ExtensionController::takeServerInstalledList(QList<MarketExtension> installed) {
  // The installed list names categories by id only; the names known from
  // the market's categories stand in for them.
  serverInstalledExtensions_ = withKnownCategoryNames(installed);
  cacheExtensionDisplayData(serverInstalledExtensions_);
}

QList<MarketExtension> ExtensionController::withKnownCategoryNames(const QList<MarketExtension>& records) const {
  const std::vector<MarketExtensionCategory>& known = state_.marketCategories.items();
  return ExtensionService::_hydrateCategoryNames(records, QList<MarketExtensionCategory>(known.begin(), known.end()));
}

QCoro::Task<void> ExtensionController::loadMarket(bool keepSelection) {
  const LifetimeGuard guard = lifetime_.guard();
  const int generation = beginLoad();
  const auto stale = [&] { return !guard || generation != loadGeneration_; };
  state_.isLoading.set(true);
  state_.errorMessage.set(QString());
  try {
    auto snapshotting = localInstalledExtensionSnapshot();
    const LocalExtensionSnapshot snapshot = co_await std::move(snapshotting);
    if (stale()) co_return;
    applyLocalExtensionSnapshot(snapshot, keepSelection);

    auto installing = ExtensionService::to().fetchInstalledExtensions();
    QList<MarketExtension> installed = co_await std::move(installing);
    if (stale()) co_return;
    takeServerInstalledList(std::move(installed));
    applyInstalledPanelSources(keepSelection, snapshot);

    auto fetching = ExtensionService::to().fetchSnapshot();
    const MarketExtensionSnapshot market = co_await std::move(fetching);
    if (!guard) co_return;
    // The installed list came before the categories: it is named now.
    serverInstalledExtensions_ = ExtensionService::_hydrateCategoryNames(serverInstalledExtensions_, market.categories);
    cacheExtensionDisplayData(serverInstalledExtensions_);
    cacheExtensionDisplayData(market.extensions);
    const QList<MarketExtension> panel = mergeExtensionSources(serverInstalledExtensions_, snapshot.extensions);
    if (stale()) co_return;
    refreshInstalledPanelState(keepSelection, snapshot, panel);
    // A reload the market did not answer keeps the lists already shown.
    if (market.answered || state_.marketExtensions.empty()) {
      state_.marketExtensions.assign(vectorOf(applyLocalInstalledState(market.extensions, snapshot.installInfoByKey)));
      state_.marketCategories.assign(
          std::vector<MarketExtensionCategory>(market.categories.begin(), market.categories.end()));
    }
    normalizeActiveFilters();
    if (keepSelection) {
      refreshSelectedFromLatestList();
    } else {
      state_.selectedExtension.set(std::nullopt);
    }
  } catch (...) {
    if (stale()) co_return;
    state_.errorMessage.set(describeException(std::current_exception()));
  }
  if (!stale()) state_.isLoading.set(false);
}

QCoro::Task<void> ExtensionController::refreshInstalledPanel() {
  bindAuthStateWatcher();
  const LifetimeGuard guard = lifetime_.guard();
  const int generation = beginLoad();
  const auto stale = [&] { return !guard || generation != loadGeneration_; };
  state_.errorMessage.set(QString());
  try {
    auto snapshotting = localInstalledExtensionSnapshot();
    const LocalExtensionSnapshot snapshot = co_await std::move(snapshotting);
    if (stale()) co_return;
    auto installing = ExtensionService::to().fetchInstalledExtensions();
    QList<MarketExtension> installed = co_await std::move(installing);
    if (stale()) co_return;
    takeServerInstalledList(std::move(installed));
    applyInstalledPanelSources(true, snapshot);
  } catch (...) {
    if (stale()) co_return;
    state_.errorMessage.set(describeException(std::current_exception()));
  }
  if (!stale()) state_.isLoading.set(false);
}

// ---- Detail ---------------------------------------------------------------------

QCoro::Task<void> ExtensionController::selectExtension(MarketExtension extension) {
  const LifetimeGuard guard = lifetime_.guard();
  state_.selectedExtension.set(extension);
  const int generation = ++commentGeneration_;
  state_.comments.clear();
  state_.isDetailLoading.set(true);
  // Another selection or closing the detail makes this answer stale.
  const auto stale = [&] { return !guard || generation != commentGeneration_; };
  std::optional<MarketExtension> detail;
  try {
    auto fetching = ExtensionService::to().fetchExtensionDetail(requestPid(extension));
    detail = co_await std::move(fetching);
  } catch (...) {
    if (!stale()) state_.isDetailLoading.set(false);
    throw;
  }
  if (stale()) co_return;
  if (!detail) {
    spawn(loadExtensionComments(extension));
  } else {
    const MarketExtension merged = mergeInstalledState(withKnownCategoryNames({*detail}).front());
    cacheExtensionDisplayData({merged});
    state_.selectedExtension.set(merged);
    replaceMarketItem(merged);
    spawn(loadExtensionComments(merged));
  }
  state_.isDetailLoading.set(false);
}

void ExtensionController::closeDetail() {
  state_.selectedExtension.set(std::nullopt);
  ++commentGeneration_;
  state_.comments.clear();
  state_.isDetailLoading.set(false);
}

QCoro::Task<void> ExtensionController::loadExtensionComments(MarketExtension extension) {
  const LifetimeGuard guard = lifetime_.guard();
  const int generation = ++commentGeneration_;
  const auto stale = [&] { return !guard || generation != commentGeneration_; };
  state_.isCommentsLoading.set(true);
  std::exception_ptr failure;
  try {
    auto fetching = ExtensionService::to().fetchExtensionComments(requestPid(extension));
    QList<MarketExtensionComment> comments = co_await std::move(fetching);
    if (stale()) co_return;
    state_.comments.assign(std::vector<MarketExtensionComment>(comments.begin(), comments.end()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (stale()) co_return;
  state_.isCommentsLoading.set(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kw
