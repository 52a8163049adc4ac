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
  bool sortable = false;
  AppTableComparator comparator{};  // none: AppTableSort::defaultCompare

  // Builders and comparators compare by presence, as KitAction does: a
  // fresh closure for the same job shows nothing new.
  bool operator==(const AppTableColumn& other) const {
    return title == other.title && key == other.key && width == other.width && minWidth == other.minWidth &&
           alignment == other.alignment && headerAlignment == other.headerAlignment &&
           padding.left() == other.padding.left() && padding.top() == other.padding.top() &&
           padding.right() == other.padding.right() && padding.bottom() == other.padding.bottom() &&
           static_cast<bool>(cellBuilder) == static_cast<bool>(other.cellBuilder) && sortable == other.sortable &&
           static_cast<bool>(comparator) == static_cast<bool>(other.comparator);
  }
};

}  // namespace kw
