#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/scheduler.h"
#include "kit/style/app_table_style.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/view/futures_history_tables.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr QRgb kTagBackground = kitDarkRgb(KitColorRole::raised);
constexpr double kTagTextSize = 10;
constexpr double kTagRadius = 2;

// A small label on a dark rounded ground.
class SmallTag : public QWidget {
 public:
  explicit SmallTag(const QString& key) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(new TextWidget({.text = key,
                                      .color = KitColor::fixed(QColor::fromRgba(futures_colors::kGrey)),
                                      .size = kTagTextSize,
                                      .maxLines = 1,
                                      .softWrap = false,
                                      .overflow = TextOverflow::ellipsis}));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kTagBackground));
    p.drawRoundedRect(QRectF(rect()), kTagRadius, kTagRadius);
  }
};

}  // namespace

AppTableColumn FuturesHistoryCells::column(const char* title, const char* key, double width, Cell cell) {
  return {.title = QString::fromLatin1(title),
          .key = QString::fromLatin1(key),
          .width = width,
          .cellBuilder = [cell = std::move(cell)](QWidget*, const Value& row, const Value& value) {
            return cell(row, value);
          }};
}

QWidget* FuturesHistoryCells::text(const QString& text, std::optional<QRgb> color) {
  return new TextWidget({.text = text,
                         .literal = true,
                         .color = color ? std::optional<KitColor>(KitColor::fixed(QColor::fromRgba(*color)))
                                        : std::optional<KitColor>(st::table.cellText),
                         .size = st::table.cellTextSize,
                         .maxLines = 1,
                         .softWrap = false,
                         .overflow = TextOverflow::ellipsis});
}

QWidget* FuturesHistoryCells::symbol(const Value& symbol) {
  auto* cell = new QWidget();
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(new TextWidget({.text = GeneralUtils::normalizeSymbolPair(symbol),
                                    .literal = true,
                                    .color = KitColorRole::strongText,
                                    .size = st::table.cellTextSize,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .overflow = TextOverflow::ellipsis}));
  const bool perpetual = GeneralUtils::resolveIsPerpetual(symbol);
  column->addWidget(new SmallTag(perpetual ? QStringLiteral("perpetual") : QStringLiteral("delivery_label")), 0,
                    Qt::AlignLeft);
  return cell;
}

QRgb FuturesHistoryCells::sideColor(const Value& side) {
  return value_readers::valueText(side) == QLatin1String("BUY") ? futures_colors::kBlue : futures_colors::kRed;
}

QWidget* FuturesHistoryCells::side(const Value& side) {
  return text(value_readers::valueText(side), sideColor(side));
}


}  // namespace kw
