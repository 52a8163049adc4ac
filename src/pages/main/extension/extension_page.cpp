#include "pages/main/extension/extension_page.h"

#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/extension_controller.h"
#include "pages/main/extension/extension_details_page.h"
#include "pages/main/extension/extension_market_cards.h"
#include "pages/main/extension/market_flow_layout.h"
#include "pages/main/extension/market_page_parts.h"
#include "services/transport/maker_service_address.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

namespace kw {

using namespace extension_layout;

// ---- ExtensionPanelHandle -------------------------------------------------------

ExtensionPanelHandle::ExtensionPanelHandle(std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent), onDrag_(std::move(onDrag)) {
  setCursor(Qt::SplitHCursor);
}

void ExtensionPanelHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) lastX_ = event->globalPosition().x();
  event->accept();
}

void ExtensionPanelHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!lastX_) return;
  const double x = event->globalPosition().x();
  const double movement = x - *lastX_;
  lastX_ = x;
  if (movement != 0 && onDrag_) onDrag_(movement);
}

void ExtensionPanelHandle::mouseReleaseEvent(QMouseEvent* event) {
  lastX_.reset();
  event->accept();
}

// ---- ExtensionPage -----------------------------------------------------------------

namespace {

// Tells the page when the language changes: the texts it formats itself
// (counts, dates) are written again.
class LanguageWatch : public KitWidget {
 public:
  LanguageWatch(std::function<void()> onChange, QWidget* parent) : KitWidget(parent), onChange_(std::move(onChange)) {
    hide();
  }

 protected:
  void kitChanged(KitChange change) override {
    if (change == KitChange::locale) onChange_();
  }

 private:
  std::function<void()> onChange_;
};

// The cards for the records, in their order, at the head of the column: a shown card whose record shows alike is kept and given the
// newer record, any other is built; the cards left over go. The column is
// only touched when the cards or their order change, so a reload that
// brings the same lists builds and lays out nothing.
template <class Card, class Alike, class Build>
QList<Card*> placeCards(QVBoxLayout* column, const QList<Card*>& shown,
                        const std::vector<MarketExtension>& records, Alike alike, Build build) {
  QList<Card*> spare = shown;
  QList<Card*> next;
  next.reserve(static_cast<qsizetype>(records.size()));
  for (const MarketExtension& record : records) {
    const qsizetype at = next.size();
    const auto fits = [&](Card* card) { return card && alike(*card, record); };
    auto kept = at < spare.size() && fits(spare[at]) ? spare.begin() + at : std::find_if(spare.begin(), spare.end(), fits);
    if (kept == spare.end()) {
      next << build(record);
      continue;
    }
    (*kept)->setExtension(record);
    next << *kept;
    *kept = nullptr;
  }
  if (next == shown) return next;
  for (Card* card : shown) column->removeWidget(card);
  for (Card* card : spare) {
    if (!card) continue;
    card->hide();
    card->deleteLater();
  }
  for (qsizetype i = 0; i < next.size(); ++i) column->insertWidget(static_cast<int>(i), next[i]);
  return next;
}

template <class Card>
void dropCards(QVBoxLayout* column, QList<Card*>& cards) {
  for (Card* card : cards) {
    column->removeWidget(card);
    card->hide();
    card->deleteLater();
  }
  cards.clear();
}

}  // namespace

ExtensionPage::ExtensionPage(ExtensionController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("ExtensionPage"));
  buildPanel();
  divider_ = new MarketLine(this);
  right_ = new MarketPageStack(this);
  buildHome();
  right_->addPage(home_);
  handle_ = new ExtensionPanelHandle([this](double movement) { resizeLeft(movement); }, this);
  handle_->raise();
  new LanguageWatch(
      [this] {
        rebuildPanelItems(Rebuild::everything);
        rebuildList(Rebuild::everything);
        showSelection();
      },
      this);

  MarketState& state = controller_.state();
  state.installedExtensions.changes([this](const auto&) { rebuildPanelItems(); }, lifetime_);
  state.actionExtensionPid.changes([this](const auto&) { rebuildPanelItems(); }, lifetime_);
  state.isLoading.changes(
      [this](const auto&) {
        rebuildPanelItems();
        rebuildList();
      },
      lifetime_);
  state.marketExtensions.changes(
      [this](const auto&) {
        rebuildFilters();
        rebuildList();
      },
      lifetime_);
  state.marketCategories.changes([this](const auto&) { rebuildFilters(); }, lifetime_);
  state.activeCategory.changes(
      [this](const auto&) {
        rebuildFilters();
        rebuildList();
      },
      lifetime_);
  state.activeMarketType.changes(
      [this](const auto&) {
        rebuildFilters();
        rebuildList();
      },
      lifetime_);
  state.searchKeyword.changes([this](const auto&) { rebuildList(); }, lifetime_);
  state.selectedExtension.changes([this](const auto&) { showSelection(); }, lifetime_);
  rebuildPanelItems();
  rebuildFilters();
  rebuildList();
  showSelection();
}

ExtensionPage::~ExtensionPage() = default;

void ExtensionPage::buildPanel() {
  panel_ = new QWidget(this);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(12, 14, 12, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(new TextWidget({.text = QStringLiteral("extension_mine"),
                                    .color = KitColor(KitColorRole::strongText),
                                    .size = 14,
                                    .weight = 600,
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis}),
                    1);
  refresh_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                               .onTap = [this] { spawn(controller_.refreshExtensions()); },
                               .icon = IconWidget::svg(QStringLiteral("assets/svg/refresh.svg"), {.size = 14}),
                               .iconColor = KitColor(KitColorRole::secondaryText),
                               .iconHoverColor = KitColor(KitColorRole::accent),
                               .tooltip = QStringLiteral("extension_refresh_tooltip"),
                               .width = 24,
                               .height = 24});
  header->addWidget(refresh_);
  column->addLayout(header);
  panelLoading_ = new LoadingBar();
  column->addWidget(panelLoading_);

  auto* content = new QWidget;
  panelColumn_ = new QVBoxLayout(content);
  panelColumn_->setContentsMargins(0, 0, 0, 12);
  panelColumn_->setSpacing(6);
  panelColumn_->addStretch(1);
  column->addWidget(newMarketScrollArea(content, panel_), 1);
}

void ExtensionPage::buildHome() {
  home_ = new QWidget;
  auto* column = new QVBoxLayout(home_);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(14);

  auto* banner = new MarketBanner;
  search_ =
      new InputWidget(InputWidget::search(KitColorRole::raised, {5, 6, 5, 6}, KitColorRole::inputFill,
                                          QStringLiteral("extension_search_placeholder"), 5, 30,
                                          {.controller = controller_.searchController(),
                                           .onSubmitted = [this](QString text) { controller_.submitSearch(text); },
                                           .textInputAction = TextInputAction::search}));
  search_->setFixedSize(300, 32);
  searchButton_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("extension_search_button"),
                                                         {.onTap = [this] { controller_.submitSearch(); },
                                                          .tooltip = QStringLiteral("extension_search_tooltip"),
                                                          .height = 32}));
  banner->setSearch(search_, searchButton_);
  column->addWidget(banner);

  body_ = new QWidget;
  body_->installEventFilter(this);
  auto* columns = new QHBoxLayout(body_);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(16);

  auto* listContent = new QWidget;
  auto* listOuter = new QVBoxLayout(listContent);
  listOuter->setContentsMargins(0, 0, 6, 16);
  listOuter->setSpacing(12);
  listTop_ = new QVBoxLayout;
  listTop_->setContentsMargins(0, 0, 0, 0);
  listOuter->addLayout(listTop_);
  listColumn_ = new QVBoxLayout;
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(8);
  listOuter->addLayout(listColumn_);
  listOuter->addStretch(1);
  listScroll_ = newMarketScrollArea(listContent, body_);
  columns->addWidget(listScroll_, 1);

  auto* railContent = new QWidget;
  railColumn_ = new QVBoxLayout(railContent);
  railColumn_->setContentsMargins(0, 0, 0, 16);
  railScroll_ = newMarketScrollArea(railContent, body_);
  railScroll_->setFixedWidth(static_cast<int>(kFilterRailWidth));
  columns->addWidget(railScroll_);

  filters_ = new QWidget;
  auto* filterColumn = new QVBoxLayout(filters_);
  filterColumn->setContentsMargins(0, 0, 0, 0);
  filterColumn->setSpacing(12);
  categoryChipBox_ = new QWidget;
  new MarketFlowLayout(categoryChipBox_, 8, 8);
  marketTypeChipBox_ = new QWidget;
  new MarketFlowLayout(marketTypeChipBox_, 8, 8);
  filterColumn->addWidget(marketSectionTitle(QStringLiteral("extension_category")));
  filterColumn->addWidget(categoryChipBox_);
  filterColumn->addWidget(new MarketLine(nullptr, Qt::Horizontal));
  filterColumn->addWidget(marketSectionTitle(QStringLiteral("extension_market_type")));
  filterColumn->addWidget(marketTypeChipBox_);
  railColumn_->addWidget(filters_);
  railColumn_->addStretch(1);
  railShown_ = true;
  column->addWidget(body_, 1);
}

void ExtensionPage::resizeLeft(double movement) {
  const double next = resizedExtensionPanelWidth(storedPanelWidth_, movement, width());
  if (next == storedPanelWidth_) return;
  storedPanelWidth_ = next;
  placeRegions();
}

void ExtensionPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRegions();
}

void ExtensionPage::placeRegions() {
  const ExtensionPanelGeometry g = panelGeometry();
  const bool shown = width() > 0;
  panel_->setVisible(shown);
  divider_->setVisible(shown);
  right_->setVisible(shown);
  handle_->setVisible(shown);
  if (!shown) return;
  const int panelWidth = qRound(g.panelWidth);
  panel_->setGeometry(0, 0, panelWidth, height());
  divider_->setGeometry(panelWidth, 0, static_cast<int>(kDividerWidth), height());
  right_->setGeometry(panelWidth + static_cast<int>(kDividerWidth), 0, qRound(g.rightWidth), height());
  handle_->setGeometry(qRound(g.handleLeft), 0, static_cast<int>(kHandleWidth), height());
  handle_->raise();
}

void ExtensionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshedOnShow_) return;
  refreshedOnShow_ = true;
  // After the first frame, and only while the page is still shown.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible()) spawn(controller_.refreshExtensions());
      },
      Qt::QueuedConnection);
}

bool ExtensionPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) placeFilters();
  return QWidget::eventFilter(watched, event);
}

void ExtensionPage::placeFilters() {
  const bool rail = showsExtensionFilterRail(body_->width());
  if (rail == railShown_) return;
  railShown_ = rail;
  if (rail) {
    listTop_->removeWidget(filters_);
    railColumn_->insertWidget(0, filters_);
  } else {
    railColumn_->removeWidget(filters_);
    listTop_->addWidget(filters_);
  }
  railScroll_->setVisible(rail);
  filters_->show();
}

void ExtensionPage::rebuildPanelItems(Rebuild rebuild) {
  const MarketState& state = controller_.state();
  const std::vector<MarketExtension> installed = controller_.installedExtensions();
  panelLoading_->setVisible(state.isLoading.current() && installed.empty());
  if (rebuild == Rebuild::everything) dropCards(panelColumn_, items_);
  if (panelEmpty_ && !installed.empty()) {
    panelEmpty_->parentWidget()->hide();
    panelEmpty_->parentWidget()->deleteLater();
    panelEmpty_ = nullptr;
  }
  const std::optional<MarketExtension>& selected = controller_.selectedExtension();
  items_ = placeCards<MyExtensionItem>(
      panelColumn_, items_, installed,
      [this](const MyExtensionItem& item, const MarketExtension& record) {
        return MyExtensionItem::showsAlike(item.extension(), record) &&
               item.isLoading() == controller_.isItemActionLoading(record);
      },
      [this, &selected](const MarketExtension& extension) {
        auto* item = new MyExtensionItem(
            extension, controller_.isItemActionLoading(extension),
            [this](const MarketExtension& shown) { spawn(controller_.selectExtension(shown)); },
            [this](MyExtensionItem::Action action, const MarketExtension& shown) {
              switch (action) {
                case MyExtensionItem::Action::upgrade:
                  spawn(controller_.upgradeUserExtension(shown));
                  break;
                case MyExtensionItem::Action::uninstall:
                  spawn(controller_.uninstallUserExtension(shown));
                  break;
                case MyExtensionItem::Action::downloadAndInstall:
                  spawn(controller_.downloadAndInstallUserExtension(shown));
                  break;
              }
            });
        // The highlight compares by id only.
        item->setHighlighted(selected && !selected->id.isEmpty() && selected->id == extension.id, false);
        return item;
      });
  if (installed.empty() && !state.isLoading.current() && !panelEmpty_) {
    auto* empty =
        new MarketEmptyState(QStringLiteral("assets/svg/extension_off.svg"), QStringLiteral("extension_empty_mine"));
    panelEmpty_ = empty->text();
    panelColumn_->insertWidget(0, empty);
  } else if (panelEmpty_ && state.isLoading.current()) {
    panelEmpty_->parentWidget()->hide();
    panelEmpty_->parentWidget()->deleteLater();
    panelEmpty_ = nullptr;
  }
}

void ExtensionPage::rebuildFilters() {
  const auto fill = [this](QWidget* box, QList<MarketFilterChip*>& chips, const QStringList& values,
                           const QString& active, void (ExtensionController::*set)(const QString&)) {
    QStringList shown;
    for (MarketFilterChip* chip : chips) shown << chip->value();
    if (shown != values) {
      for (MarketFilterChip* chip : chips) {
        chip->hide();
        chip->deleteLater();
      }
      chips.clear();
      for (const QString& value : values) {
        auto* chip = new MarketFilterChip(value, [this, set](const QString& v) { (controller_.*set)(v); });
        chip->setSelected(value == active);
        box->layout()->addWidget(chip);
        chips << chip;
      }
      return;
    }
    for (MarketFilterChip* chip : chips) chip->setSelected(chip->value() == active);
  };
  const MarketState& state = controller_.state();
  fill(categoryChipBox_, categoryChips_, controller_.categories(), state.activeCategory.current(),
       &ExtensionController::setCategory);
  fill(marketTypeChipBox_, marketTypeChips_, controller_.marketTypes(), state.activeMarketType.current(),
       &ExtensionController::setMarketType);
}

void ExtensionPage::rebuildList(Rebuild rebuild) {
  const MarketState& state = controller_.state();
  const bool loading = state.isLoading.current() && state.marketExtensions.empty();
  const std::vector<MarketExtension> visible =
      loading ? std::vector<MarketExtension>{} : controller_.visibleMarketExtensions();
  if (rebuild == Rebuild::everything) dropCards(listColumn_, cards_);
  cards_ = placeCards<MarketExtensionCard>(
      listColumn_, cards_, visible,
      [](const MarketExtensionCard& card, const MarketExtension& record) {
        return MarketExtensionCard::showsAlike(card.extension(), record);
      },
      [this](const MarketExtension& extension) {
        return new MarketExtensionCard(
            extension, [this](const MarketExtension& shown) { spawn(controller_.selectExtension(shown)); });
      });
  if (listLoading_ && !loading) {
    listLoading_->hide();
    listLoading_->deleteLater();
    listLoading_ = nullptr;
  }
  if (listEmpty_ && (loading || !visible.empty())) {
    listEmpty_->parentWidget()->hide();
    listEmpty_->parentWidget()->deleteLater();
    listEmpty_ = nullptr;
    listEmptyHint_ = nullptr;
  }
  if (loading && !listLoading_) {
    listLoading_ = new LoadingBar();
    listColumn_->addWidget(listLoading_);
  } else if (!loading && visible.empty() && !listEmpty_) {
    // Without the maker's service there is no market to match: say so, and
    // name the setting that gives the address.
    const bool unconfigured = state.marketExtensions.empty() && makerServiceBaseUrl().isEmpty();
    auto* empty = unconfigured ? new MarketEmptyState(QStringLiteral("assets/svg/settings.svg"),
                                                      QStringLiteral("extension_market_not_configured"),
                                                      QStringLiteral("extension_market_not_configured_hint"))
                               : new MarketEmptyState(QStringLiteral("assets/svg/search.svg"),
                                                      QStringLiteral("extension_no_match"));
    listEmpty_ = empty->text();
    listEmptyHint_ = empty->hint();
    listColumn_->addWidget(empty);
  }
}

void ExtensionPage::showSelection() {
  const std::optional<MarketExtension>& selected = controller_.selectedExtension();
  for (MyExtensionItem* item : items_) {
    item->setHighlighted(selected && !selected->id.isEmpty() && selected->id == item->extension().id);
  }
  // A newer record of the extension shown is shown in place.
  if (details_ && selected && ExtensionController::isSameExtension(details_->item(), *selected)) {
    details_->setItem(*selected);
    right_->showPage(details_);
    return;
  }
  if (details_) {
    right_->removePage(details_);
    details_->hide();
    details_->deleteLater();
    details_ = nullptr;
  }
  if (!selected) {
    right_->showPage(home_);
    return;
  }
  details_ = new ExtensionDetailsPage(*selected, controller_);
  right_->addPage(details_);
  right_->showPage(details_);
}

}  // namespace kw
