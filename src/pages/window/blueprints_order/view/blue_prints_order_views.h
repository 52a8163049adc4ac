#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/style/kit_palette.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_trade_record.h"

#include <QRgb>
#include <QString>

#include <vector>

namespace kw::detail {

// A labelled figure of the order record window: a translation key, its
// value text and the value's colour.
struct OrderInfoItem {
  QString label;
  QString value;
  QRgb color = kitDarkRgb(KitColorRole::strongText);
  bool operator==(const OrderInfoItem&) const = default;
};

// The texts and colours of the order record window, kept apart from the
// widgets so the rules can be checked on plain values.
class BluePrintsOrderFigures {
 public:
  static constexpr QRgb kGrey = kitDarkRgb(KitColorRole::secondaryText);
  static constexpr QRgb kWhite = kitDarkRgb(KitColorRole::strongText);

  static QString formatSummary(double value, const QString& suffix = {});  // two decimals
  static QString formatPrice(double value);                                 // four decimals
  static QString formatMoney(double value);                                 // two decimals
  // "MM-dd HH:mm:ss" in the user's zone, "-" below 1.
  static QString formatTime(qint64 timeMs);
  static std::vector<OrderInfoItem> summaryItems(const BluePrintsOrderSummary& summary);
  // A closed record's profit sign colour, grey while open.
  static QRgb cardColor(const BluePrintsOrderTradeRecord& record);
  static QString profitText(const BluePrintsOrderTradeRecord& record);
  static QString profitRateText(const BluePrintsOrderTradeRecord& record);
  static std::vector<OrderInfoItem> cardItems(const BluePrintsOrderTradeRecord& record);
  // 3 columns from 520 px, 2 from 260 px, else 1; 0 for a width that is not
  // finite or not above 0.
  static int infoGridColumns(double width);
  static double infoTileWidth(double width, int columns);
};

// The five figures of the summary in one 78 px box.
class OrderSummaryStrip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 78;

  explicit OrderSummaryStrip(QWidget* parent = nullptr);
  void setSummary(const BluePrintsOrderSummary& summary);
  const std::vector<OrderInfoItem>& items() const { return items_; }
  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<OrderInfoItem> items_;
};

// One trade: the direction badge and the profit over a grid of six tiles.
class OrderRecordCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 12;
  static constexpr int kBadgeHeight = 24;
  static constexpr int kTileHeight = 52;
  static constexpr int kGap = 10;

  explicit OrderRecordCard(BluePrintsOrderTradeRecord record, QWidget* parent = nullptr);
  const BluePrintsOrderTradeRecord& record() const { return record_; }
  const std::vector<OrderInfoItem>& items() const { return items_; }
  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override { return {600, resizeGetHeight(600)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintBadge(QPainter& painter, const QRectF& box) const;
  void paintTile(QPainter& painter, const QRectF& box, const OrderInfoItem& item) const;

  BluePrintsOrderTradeRecord record_;
  std::vector<OrderInfoItem> items_;
};

}  // namespace kw::detail
