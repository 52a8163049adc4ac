#include "pages/window/blueprints_order/blue_prints_order_page.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"
#include "pages/window/blueprints_order/view/blue_prints_order_views.h"
#include "windowing/services/app_window_manager_service.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kGap = 10;
constexpr int kCardGap = 8;
constexpr QRgb kErrorColor = kitDarkRgb(KitColorRole::signalBad);
constexpr QRgb kTitleBarColor = kitDarkRgb(KitColorRole::titleBar);

}  // namespace

// ---- Opening -----------------------------------------------------------------------

QString BluePrintsOrderPage::singletonKey(const QString& mountId) {
  return BluePrintsOrderRecordController::kTagPrefix + mountId.trimmed();
}

AppWindowOpenRequest BluePrintsOrderPage::windowRequest(const QString& mountId,
                                                        const std::optional<QString>& parentWindowId) {
  const QString id = mountId.trimmed();
  AppWindowOpenRequest request(AppWindowSceneType::blueprintsOrderRecord,
                               kw::tr(QStringLiteral("blueprint_order_records")));
  request.minSize = kSize;
  request.preferredSize = kSize;
  request.containerType = AppWindowContainerType::regular;
  request.chrome = AppWindowChromeConfig{};
  request.chrome.fixedSize = true;
  request.chrome.disableMaximizeButton = true;
  request.chrome.showSystemTitleBar = false;
  request.chrome.titleBarColor = QColor::fromRgba(kTitleBarColor);
  request.singletonKey = singletonKey(id);
  request.arguments = Value::object({{kMountIdKey, id}});
  const QString parent = parentWindowId.value_or(QString()).trimmed();
  if (!parent.isEmpty()) request.parentWindowId = parent;
  return request;
}

QCoro::Task<void> BluePrintsOrderPage::openWindow(QString mountId, std::optional<QString> parentWindowId) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) {
    throw Error(kw::tr(QStringLiteral("blueprint_order_records_window_manager_not_registered")));
  }
  if (mountId.trimmed().isEmpty()) co_return;
  auto open = manager->openWindow(windowRequest(mountId, parentWindowId));
  co_await std::move(open);
}

// ---- View --------------------------------------------------------------------------

BluePrintsOrderPage::BluePrintsOrderPage(BluePrintsOrderRecordController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("blueprintsOrderPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  header->addWidget(IconWidget::svg(QStringLiteral("assets/svg/order_records.svg"), {.size = 16}, this));
  title_ = new TextWidget({.text = controller_.displayTitle(),
                           .literal = true,
                           .color = KitColorRole::strongText,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  title_->setObjectName(QStringLiteral("blueprintsOrderTitle"));
  header->addWidget(title_, 1);
  column->addLayout(header);
  column->addSpacing(kGap);

  summary_ = new detail::OrderSummaryStrip(this);
  column->addWidget(summary_);
  column->addSpacing(kGap);

  error_ = new TextWidget({.text = {}, .literal = true, .color = KitColor::fixed(QColor::fromRgba(kErrorColor)),
                           .size = 11},
                          this);
  error_->setObjectName(QStringLiteral("blueprintsOrderError"));
  errorBox_ = new QWidget(this);
  auto* errorColumn = new QVBoxLayout(errorBox_);
  errorColumn->setContentsMargins(0, 0, 0, kGap);
  errorColumn->addWidget(error_);
  column->addWidget(errorBox_);

  // The list, the empty text in its place, and the loading strip over both.
  auto* listBox = new QWidget(this);
  auto* listColumn = new QVBoxLayout(listBox);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  loadingBar_ = new LoadingBar({}, listBox);
  listColumn->addWidget(loadingBar_);
  list_ = newKitVerticalScrollArea(listBox);
  list_->setObjectName(QStringLiteral("blueprintsOrderList"));
  listContent_ = new QWidget;
  cardColumn_ = new QVBoxLayout(listContent_);
  cardColumn_->setContentsMargins(0, 0, 0, 0);
  cardColumn_->setSpacing(kCardGap);
  cardColumn_->addStretch(1);
  list_->setWidget(listContent_);
  list_->setWidgetResizable(true);
  showThumb(false);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    showThumb(true);
    thumbTimer_.cancel();
    thumbTimer_ = scheduler().singleShot(kThumbLingerMs, [this, guard = lifetime_.guard()] {
      if (guard) showThumb(false);
    });
  });
  listColumn->addWidget(list_, 1);
  empty_ = new TextWidget({.text = QStringLiteral("no_trade_records"),
                           .color = KitColorRole::secondaryText,
                           .size = 11,
                           .textAlign = TextAlign::center},
                          listBox);
  empty_->setObjectName(QStringLiteral("blueprintsOrderEmpty"));
  listColumn->addWidget(empty_, 1, Qt::AlignCenter);
  column->addWidget(listBox, 1);

  controller_.records().value([this](const auto&) { showRecords(); }, lifetime_);
  controller_.mount().changes([this](const auto&) { showState(); }, lifetime_);
  controller_.errorMessage().changes([this](const auto&) { showState(); }, lifetime_);
  controller_.isLoading().changes([this](const auto&) { showState(); }, lifetime_);
  showState();
}

BluePrintsOrderPage::~BluePrintsOrderPage() {
  thumbTimer_.cancel();
  lifetime_.release();
}

void BluePrintsOrderPage::showThumb(bool shown) {
  if (thumbShown_ == shown) return;
  thumbShown_ = shown;
  styleKitScrollBar(list_->verticalScrollBar(), shown ? color(KitColorRole::track) : QColor(Qt::transparent), {});
}

void BluePrintsOrderPage::showRecords() {
  for (detail::OrderRecordCard* card : cards_) delete card;
  cards_.clear();
  const std::vector<BluePrintsOrderTradeRecord>& records = controller_.records().current();
  int at = 0;
  for (const BluePrintsOrderTradeRecord& record : records) {
    auto* card = new detail::OrderRecordCard(record, listContent_);
    cardColumn_->insertWidget(at++, card);
    cards_.push_back(card);
  }
  summary_->setSummary(controller_.summary());
  const bool empty = records.empty();
  list_->setVisible(!empty);
  empty_->setVisible(empty);
}

void BluePrintsOrderPage::showState() {
  title_->setSourceText(controller_.displayTitle());
  const QString error = controller_.errorMessage().current().trimmed();
  error_->setSourceText(error);
  errorBox_->setVisible(!error.isEmpty());
  loadingBar_->setVisible(controller_.isLoading().current());
}

}  // namespace kw
