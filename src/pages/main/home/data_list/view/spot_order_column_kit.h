#pragma once

#include "foundation/value.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/tables/app_table_column.h"
#include "pages/main/home/data_list/widgets/spot_order_cells.h"

#include <QString>

#include <functional>

// The pieces the spot tables' columns are made of.
namespace kw::spot_columns {

inline constexpr QRgb kGreen = kitDarkRgb(KitColorRole::rise);
inline constexpr QRgb kRed = kitDarkRgb(KitColorRole::fall);
inline constexpr QRgb kBlue = kitDarkRgb(KitColorRole::buySide);
inline constexpr QRgb kGrey = kitDarkRgb(KitColorRole::secondaryText);
inline constexpr double kMinWidth = 48;

inline KitColor fixed(QRgb rgb) { return KitColor::fixed(QColor::fromRgba(rgb)); }

// The value's text, trimmed ("" for none).
QString text(const Value& value);
QString text(const Value& row, const QString& key);
// A positive price written for its symbol; "--" otherwise.
QString priceText(double value, const Value& row);

// A left-aligned column, not sortable, minimum width 48.
AppTableColumn column(const QString& title, const QString& key, double width, AppTableCellBuilder builder,
                      AppTableCellUpdater updater = {}, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A column of one painted line worked out from the row and its value.
using PiecesOf = std::function<SpotTextCell::Pieces(const Value& row, const Value& value)>;
AppTableColumn piecesColumn(const QString& title, const QString& key, double width, PiecesOf pieces);
// One piece, white unless a colour is given.
SpotTextCell::Pieces one(const QString& text, KitColor color = KitColorRole::strongText);

// The account cell: the exchange's logo and the account name.
AppTableColumn accountColumn(double width);
// BUY in blue, anything else in red, upper-cased.
AppTableColumn sideColumn();

}  // namespace kw::spot_columns
