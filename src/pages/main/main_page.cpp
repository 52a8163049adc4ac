#include "pages/main/main_page.h"

#include "services/settings/config_service.h"
#include "kit/style/kit_color.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/page/blueprint_page.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/main/analysis/analysis_page.h"
#include "pages/main/app_bar/app_bar_widgets.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/controllers/main_controller.h"
#include "pages/main/extension/extension_page.h"
#include "pages/main/main_footer.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/home_page.h"
#include "pages/main/market_trade/market_trade_page.h"
#include "pages/not_available/not_available_page.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {

MainPage::MainPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainPage"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  setPalette(pal);

  MainController& controller = kw::find<MainController>();

  // The content layer: the column is laid out at the guarded size and its
  // holder clips it to the area really there. The frameless main window's
  // edges resize it (on Linux).
  auto* clip = new QWidget;
  clip->setObjectName(QStringLiteral("mainContent"));
  content_ = new LinuxWindowResizeFrame(clip, LinuxWindowResizeFrame::kEnabledByDefault, this);
  column_ = new QWidget(clip);
  column_->setObjectName(QStringLiteral("mainColumn"));
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  appBar_ = new AppBarWidgets(column_);
  column->addWidget(appBar_);
  auto* tabHolder = new QWidget(column_);
  tabHolder->setObjectName(QStringLiteral("tabContent"));
  tabs_ = new QStackedLayout(tabHolder);
  tabs_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tabHolder, 1);
  footer_ = createMainFooter(column_);
  column->addWidget(footer_);
  buildTabContent();

  // The mask layer over everything, bar and footer included.
  mask_ = new QWidget(this);
  mask_->setObjectName(QStringLiteral("fullMaskLayer"));
  auto* maskLayout = new QVBoxLayout(mask_);
  maskLayout->setContentsMargins(0, 0, 0, 0);
  mask_->hide();
  if (auto* config = tryFind<ConfigService>()) {
    config->fullMaskVisible().changes([this](const bool&) { syncMask(); }, lifetime_);
    config->fullMaskWidget().changes([this](const QPointer<QObject>&) { syncMask(); }, lifetime_);
  }

  controller.nav().subscribe([this](const int& index) { showTab(index); }, lifetime_);
  showTab(controller.activeIndex());
  syncMask();
  controller.onReady();
}

MainPage::~MainPage() = default;

void MainPage::buildTabContent() {
  // The editor's controller loads the workspace and restarts the mounts
  // left running as it starts, whether or not its tab is ever opened.
  if (ServiceRegistry::instance().isRegistered<BlueprintController>()) tryFind<BlueprintController>();
  // In the order of the tab table; the tabs whose screens come later say so.
  tabPages_[0] = new HomePage(kw::find<HomeController>());
  tabPages_[1] = new MarketTradePage(kw::find<MarketTradeController>());
  // The editor needs its controllers; without them the tab says it is not there.
  const ServiceRegistry& registry = ServiceRegistry::instance();
  if (registry.isRegistered<BlueprintCanvasController>() && registry.isRegistered<NodePanelController>()) {
    // Its panels are built when the tab is first shown.
    blueprintPage_ = new BlueprintPage;
    tabPages_[2] = blueprintPage_;
  } else {
    tabPages_[2] = new NotAvailablePage(QStringLiteral("blueprint"));
  }
  // The market needs its controller; without it the tab says it is not there.
  if (registry.isRegistered<ExtensionController>()) {
    tabPages_[3] = new ExtensionPage(kw::find<ExtensionController>());
  } else {
    tabPages_[3] = new NotAvailablePage(QStringLiteral("extensions"));
  }
  tabPages_[4] = new AnalysisPage;
  for (QWidget* page : tabPages_) tabs_->addWidget(page);
}

int MainPage::shownTabIndex() const { return tabs_->currentIndex(); }

void MainPage::showTab(int index) {
  if (index < 0 || index >= kTabCount) index = 0;
  if (blueprintPage_ && tabPages_[static_cast<size_t>(index)] == blueprintPage_) blueprintPage_->ensureBuilt();
  tabs_->setCurrentIndex(index);
}

void MainPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

void MainPage::layoutContent() {
  content_->setGeometry(rect());
  mask_->setGeometry(rect());
  const QSizeF effective =
      sizeGuard_.resolveEffectiveContentSize(MainPageSizeGuard::resolveRawContentSize(QSizeF(size())));
  if (effective.width() <= 0 || effective.height() <= 0) {
    column_->hide();
    return;
  }
  column_->setGeometry(0, 0, qRound(effective.width()), qRound(effective.height()));
  column_->show();
}

void MainPage::syncMask() {
  auto* config = tryFind<ConfigService>();
  QWidget* view = nullptr;
  if (config && config->fullMaskVisible().current()) {
    view = qobject_cast<QWidget*>(config->fullMaskWidget().current().data());
  }
  if (!view) {
    mask_->hide();
    return;
  }
  // The service owns the view and deletes it once the mask is hidden.
  if (view->parentWidget() != mask_) mask_->layout()->addWidget(view);
  view->show();
  mask_->setGeometry(rect());
  mask_->show();
  mask_->raise();
}

}  // namespace kw
