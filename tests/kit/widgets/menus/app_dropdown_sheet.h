#pragma once

// The dropdown and select sheets, drawn by their golden test and by the
// palette probe.
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/menus/app_dropdown_menu.h"

#include <QLineEdit>

namespace kw::testing {

inline const QString kDropdownOverLong = QStringLiteral("network_unavailable_retry_later");

inline std::vector<AppDropdownItem> sheetOrderTypes() {
  return {{.value = Value(QStringLiteral("limit")), .text = QStringLiteral("limit_order_label")},
          {.value = Value(QStringLiteral("market")), .text = QStringLiteral("market")},
          {.value = Value(QStringLiteral("trigger")), .text = QStringLiteral("trigger_price")},
          {.value = Value(QStringLiteral("long")), .text = kDropdownOverLong}};
}

inline SelectWidget* putSelect(QWidget* ground, SelectWidgetOptions options, int x, int y, int width = 180) {
  auto* select = new SelectWidget(std::move(options), ground);
  select->move(x, y);
  select->resizeToWidth(width);
  select->show();
  return select;
}

// Closed fields down the left (a caption and a value, the placeholder, an
// over-long value, a bordered square box at 11 pixels) and, on the right,
// an open searchable menu with its second row hovered.
inline void buildSelectSheet(QWidget* ground) {
  const auto label = [](const Value& v) {
    for (const AppDropdownItem& item : sheetOrderTypes()) {
      if (item.value == v) return item.text;
    }
    return QString();
  };
  putSelect(ground, {.label = QStringLiteral("order_type"), .value = Value(QStringLiteral("limit")),
                     .items = sheetOrderTypes(), .displayBuilder = label},
            12, 12);
  putSelect(ground, {.items = sheetOrderTypes()}, 12, 80);
  putSelect(ground, {.value = Value(QStringLiteral("long")), .items = sheetOrderTypes(), .displayBuilder = label}, 12,
            122);
  putSelect(ground, {.value = Value(QStringLiteral("market")), .items = sheetOrderTypes(), .fontSize = 11,
                     .showBorder = true, .borderRadius = 0, .displayBuilder = label},
            12, 164, 120);
  SelectWidget* open = putSelect(ground, {.label = QStringLiteral("time_zone"), .value = Value(QStringLiteral("limit")),
                                          .items = sheetOrderTypes(), .displayBuilder = label, .searchable = true},
                                 230, 12, 200);
  ground->window()->show();
  pumpEvents(3);
  open->dropdown()->showMenu();
  if (auto* menu = open->dropdown()->menu(); menu && menu->rows().size() > 1) hover(menu->rows()[1]);
}

// An open menu of an empty list, with its search field.
inline void buildEmptyDropdownSheet(QWidget* ground) {
  SelectWidget* empty = putSelect(ground, {.searchable = true}, 12, 12, 200);
  ground->window()->show();
  pumpEvents(3);
  empty->dropdown()->showMenu();
}

}  // namespace kw::testing
