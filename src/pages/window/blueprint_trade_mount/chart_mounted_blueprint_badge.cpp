#include "pages/window/blueprint_trade_mount/chart_mounted_blueprint_badge.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/app_tooltip.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"
#include "services/accounts/api_account_service.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {
namespace detail {
namespace {

QFont badgeFont() { return kitFont(MountedBlueprintBadgeView::kTextSize, QFont::Medium); }
QFont tagFont() { return kitFont(MountedBlueprintBadgeView::kTagTextSize, QFont::DemiBold); }

int tagWidth(const QString& text) {
  return int(std::ceil(QFontMetricsF(tagFont()).horizontalAdvance(text))) + 2 * MountedBlueprintBadgeView::kTagPadding;
}

}  // namespace

MountedBlueprintBadgeView::MountedBlueprintBadgeView(BlueprintTradeMount mount, std::function<void()> onTap,
                                                     QWidget* parent)
    : KitWidget(parent), mount_(std::move(mount)), onTap_(std::move(onTap)), width_(this, [this] {
        setFixedWidth(int(width_.value()));
        updateGeometry();
      }) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kHeight);
  syncWidth(false);
  AppTooltip::attach(this, {.message = mount_.blueprintName, .waitDurationMs = kTooltipWaitMs});
}

void MountedBlueprintBadgeView::setMount(BlueprintTradeMount mount) {
  if (mount == mount_) return;
  mount_ = std::move(mount);
  AppTooltip::of(this)->setOptions({.message = mount_.blueprintName, .waitDurationMs = kTooltipWaitMs});
  syncWidth(true);
  update();
}

bool MountedBlueprintBadgeView::isLive() const { return mount_.runtimeMode == BlueprintTradeMountRuntimeMode::live; }

QString MountedBlueprintBadgeView::modeTag() const {
  return kw::tr(isLive() ? QStringLiteral("mount_badge_live") : QStringLiteral("mount_badge_paper"));
}

int MountedBlueprintBadgeView::naturalWidth() const {
  // Rounded up, so that a fractional advance does not elide a name that fits.
  const int text = int(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(mount_.blueprintName))) + 1;
  return std::min(kMaxWidth, kDot + kGap + tagWidth(modeTag()) + kGap + text);
}

void MountedBlueprintBadgeView::syncWidth(bool animate) {
  const int next = naturalWidth();
  if (!animate || width() == next) {
    width_.stop();
    setFixedWidth(next);
    return;
  }
  width_.start(width(), next, kResizeMs, QEasingCurve(QEasingCurve::OutCubic));
}

QSize MountedBlueprintBadgeView::sizeHint() const { return {width_.isRunning() ? width() : naturalWidth(), kHeight}; }

void MountedBlueprintBadgeView::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) syncWidth(false);
}

void MountedBlueprintBadgeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor dot = color(isRunningDot() ? KitColorRole::signalGood : KitColorRole::secondaryText);
  p.setPen(Qt::NoPen);
  p.setBrush(dot);
  p.drawEllipse(QRectF(0, (kHeight - kDot) / 2.0, kDot, kDot));
  // Live or paper at a glance: a filled accent tag for real orders, an
  // outlined grey one for paper.
  const QString tag = modeTag();
  const QRectF tagBox(kDot + kGap + 0.5, (kHeight - kTagHeight) / 2.0 + 0.5, tagWidth(tag) - 1, kTagHeight - 1);
  if (isLive()) {
    p.setBrush(color(KitColorRole::accent));
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color(KitColorRole::secondaryText), 1));
  }
  p.drawRoundedRect(tagBox, 3, 3);
  p.setFont(tagFont());
  p.setPen(color(isLive() ? KitColorRole::strongText : KitColorRole::secondaryText));
  p.drawText(tagBox, Qt::AlignCenter, tag);
  const int textLeft = kDot + kGap + tagWidth(tag) + kGap;
  const QFont font = badgeFont();
  p.setFont(font);
  p.setPen(color(KitColorRole::strongText));
  const QRect textBox(textLeft, 0, std::max(0, width() - textLeft), kHeight);
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(mount_.blueprintName, Qt::ElideRight, textBox.width()));
}

// Taken here, so that the header around does not start a drag of its window.
void MountedBlueprintBadgeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) event->accept();
}

void MountedBlueprintBadgeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  const std::function<void()> tap = onTap_;  // the tap may rebuild the badge
  if (tap) tap();
}

}  // namespace detail

namespace {

// The editor's controller when it is registered; a chart header still
// builds when making it fails.
BlueprintController* editorOrNull() {
  if (!ServiceRegistry::instance().isRegistered<BlueprintController>()) return nullptr;
  try {
    return tryFind<BlueprintController>();
  } catch (...) {
    debugPrint(QStringLiteral("[ChartMountedBlueprintBadge] no editor controller: ") +
               describeException(std::current_exception()));
    return nullptr;
  }
}

}  // namespace

ChartMountedBlueprintBadge::ChartMountedBlueprintBadge(QString symbol, QString marketType, QString interval,
                                                       QString chartWindowKey, QWidget* parent)
    : KitWidget(parent),
      symbol_(std::move(symbol)),
      marketType_(std::move(marketType)),
      interval_(std::move(interval)),
      chartWindowKey_(std::move(chartWindowKey)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (auto* editor = editorOrNull()) {
    editor->mountService().mounts().changes([this](const auto&) { rebuild(); }, watch_);
    AppConstants::apiAccount().changes([this](const auto&) { rebuild(); }, watch_);
  }
  rebuild();
}

ChartMountedBlueprintBadge::~ChartMountedBlueprintBadge() { watch_.release(); }

QSize ChartMountedBlueprintBadge::sizeHint() const { return view_ ? view_->sizeHint() : QSize(0, 0); }

QString ChartMountedBlueprintBadge::normalizeMountBadgeMarketType(const QString& marketType) {
  return normalizeMountMarketType(marketType);
}

QString ChartMountedBlueprintBadge::currentMountBadgeAccountKey() {
  auto* accounts = tryFind<ApiAccountService>();
  if (accounts == nullptr) return {};
  const std::optional<Value> account = accounts->currentLoggedInAccount();
  return account ? AccountKeyUtils::resolve(*account) : QString();
}

bool ChartMountedBlueprintBadge::mountBadgeBelongsToAccount(const BlueprintTradeMount& mount,
                                                            const QString& accountKey) {
  if (mount.accountKey.trimmed().isEmpty()) return true;
  if (accountKey.isEmpty()) return false;
  return AccountKeyUtils::keysReferToSameAccount(mount.accountKey, accountKey, mount.accountPlatform);
}

std::optional<BlueprintTradeMount> ChartMountedBlueprintBadge::resolveCurrentMount(
    std::vector<BlueprintTradeMount> mounts, const QString& accountKey, const QString& marketType,
    const QString& symbol) {
  const QString key = accountKey.trimmed();
  const QString wantedSymbol = normalizeMountSymbol(symbol);
  const QString wantedMarket = normalizeMountBadgeMarketType(marketType);
  std::erase_if(mounts, [&](const BlueprintTradeMount& mount) {
    return !mountBadgeBelongsToAccount(mount, key) || normalizeMountSymbol(mount.symbol) != wantedSymbol ||
           name(mount.marketType) != wantedMarket;
  });
  if (mounts.empty()) return std::nullopt;
  return *std::min_element(mounts.begin(), mounts.end(), trade_mount::listedBefore);
}

void ChartMountedBlueprintBadge::rebuild() {
  BlueprintController* editor = editorOrNull();
  std::optional<BlueprintTradeMount> mount;
  if (editor != nullptr) {
    mount = resolveCurrentMount(editor->mountService().mounts().items(), currentMountBadgeAccountKey(), marketType_,
                                symbol_);
  }
  if (!mount) {
    delete view_;
    view_ = nullptr;
  } else if (view_) {
    view_->setMount(*mount);
  } else {
    view_ = new detail::MountedBlueprintBadgeView(*mount, [this] {
      if (view_) open(view_->mount());
    }, this);
    layout()->addWidget(view_);
  }
  updateGeometry();
}

void ChartMountedBlueprintBadge::open(const BlueprintTradeMount& mount) {
  BlueprintTradeMountShowOptions options{.blueprintId = mount.blueprintId,
                                         .initialMount = mount,
                                         .initialTabIndex = kParametersTab,
                                         .marketType = name(mount.marketType),
                                         .sourceChartInterval = interval_,
                                         .sourceChartWindowKey = chartWindowKey_,
                                         .symbol = mount.symbol};
  if (opener_) {
    spawn(opener_(this, std::move(options)));
  } else {
    spawn(BlueprintTradeMountDialog::show(this, std::move(options)));
  }
}

}  // namespace kw
