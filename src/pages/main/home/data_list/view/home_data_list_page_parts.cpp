#include "common/utils/trade_platform.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr double kAccountLogoSize = 13;
constexpr int kAccountLogoGap = 6;

}  // namespace

AppTableOptions HomeDataListPage::buildGridOptions(std::vector<AppTableColumn> columns, QWidget* emptyState,
                                                   ValueList rows, RowSecondaryTap onRowSecondaryTapDown,
                                                   bool showHeaderLoadingBar) {
  return {.columns = std::move(columns),
          .rows = std::move(rows),
          .headerHeight = kGridHeaderHeight,
          .rowHeight = kGridRowHeight,
          .emptyChild = emptyState,
          .showHeaderLoadingBar = showHeaderLoadingBar,
          .onRowSecondaryTapDown = std::move(onRowSecondaryTapDown)};
}

AppTable* HomeDataListPage::buildGrid(AppTableOptions options, QWidget* parent) {
  return new AppTable(std::move(options), parent);
}

QWidget* HomeDataListPage::buildEmptyState(const QString& text) {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TextWidget({.text = text,
                                    .color = KitColorRole::secondaryText,
                                    .size = 12,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignCenter);
  return box;
}

QWidget* HomeDataListPage::buildAccountCell(const Value& row, std::optional<KitColor> accountColor) {
  auto* cell = new QWidget();
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QString platform = row.get(QStringLiteral("platform")).toString().trimmed();
  const QString logo = TradePlatform::getPlatformValue(QStringLiteral("logo"), platform).trimmed();
  if (!logo.isEmpty()) {
    layout->addWidget(
        new IconWidget({.type = IconWidgetType::svg, .assetPath = logo, .size = kAccountLogoSize}));
    layout->addSpacing(kAccountLogoGap);
  }
  const QString name = row.get(QStringLiteral("account")).toString().trimmed();
  layout->addWidget(new TextWidget({.text = name.isEmpty() ? QStringLiteral("--") : name,
                                    .literal = true,
                                    .color = accountColor,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .overflow = TextOverflow::ellipsis}),
                    1);
  return cell;
}

// Rows share their containers on copy; the open-order rows own their
// nested values outright so that a pending copy never writes through.
Value HomeDataListPage::cloneOpenOrderRawValue(const Value& value) {
  return value.isMap() || value.isList() ? value.deepCopy() : value;
}

double HomeDataListPage::asNum(const Value& value) { return HomeDataListController::asNum(value); }

QWidget* HomeDataListPage::buildFuturesOrderList() {
  const int last = static_cast<int>(controller_->futuresTabs().size()) - 1;
  const int index = std::clamp(controller_->currentTabIndex().current(), 0, std::max(last, 0));
  switch (index) {
    case 0:
      return buildFuturesPositionList();
    case 1:
      return buildFuturesLimitList();
    case 2:
      return buildFuturesLimitHistoryList();
    case 3:
      return buildFuturesPositionHistoryList();
    default:
      return buildEmptyState(QStringLiteral("no_data"));
  }
}

}  // namespace kw
