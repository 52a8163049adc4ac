#pragma once

#include "foundation/value.h"

#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>

namespace kw {

// Builds a body cell's content for (context, row, the row's value under the
// column's key); the table takes over the widget. A null answer leaves the
// cell empty.
using AppTableCellBuilder = std::function<QWidget*(QWidget* context, const Value& row, const Value& value)>;
// Ascending order of two cell values: negative, zero or positive. It need not
// be consistent: the table sorts in bounds whatever it answers.
using AppTableComparator = std::function<int(const Value& a, const Value& b)>;
// Brings a cell built for an earlier row up to date with the row that now
// has the same row key (AppTableOptions::rowKey): (the cell, the earlier
// row, the row, the row's value under the column's key). False: the table
// releases the cell and builds it anew.
using AppTableCellUpdater =
    std::function<bool(QWidget* cell, const Value& previousRow, const Value& row, const Value& value)>;

// One column of an AppTable; its key is its identity.
struct AppTableColumn {
  QString title{};  // a translation key
  QString key{};    // the row-map key whose value the column shows
  double width = 0;
  double minWidth = 48;  // for layout and for dragging
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  QMarginsF padding{12, 0, 12, 0};
  AppTableCellBuilder cellBuilder{};  // none: the value as one line of text
  AppTableCellUpdater cellUpdater{};  // none: a changed row's cell is built anew
  bool sortable = false;
  AppTableComparator comparator{};  // none: AppTableSort::defaultCompare

  // Builders, updaters and comparators compare by presence, as KitAction does: a
  // fresh closure for the same job shows nothing new.
  bool operator==(const AppTableColumn& other) const {
    return title == other.title && key == other.key && width == other.width && minWidth == other.minWidth &&
           alignment == other.alignment && headerAlignment == other.headerAlignment &&
           padding.left() == other.padding.left() && padding.top() == other.padding.top() &&
           padding.right() == other.padding.right() && padding.bottom() == other.padding.bottom() &&
           static_cast<bool>(cellBuilder) == static_cast<bool>(other.cellBuilder) &&
           static_cast<bool>(cellUpdater) == static_cast<bool>(other.cellUpdater) && sortable == other.sortable &&
           static_cast<bool>(comparator) == static_cast<bool>(other.comparator);
  }
};

}  // namespace kw
