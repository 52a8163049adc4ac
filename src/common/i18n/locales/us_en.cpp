#include "common/i18n/translation.h"

namespace kw {
namespace {

constexpr TranslationEntry kEntries[] = {
#include "common/i18n/locales/us_en_ab.inc"
#include "common/i18n/locales/us_en_cm.inc"
#include "common/i18n/locales/us_en_node.inc"
#include "common/i18n/locales/us_en_rest.inc"
#include "common/i18n/locales/us_en_accounts.inc"
#include "common/i18n/locales/us_en_settings.inc"
#include "common/i18n/locales/us_en_tree.inc"
#include "common/i18n/locales/us_en_mounts.inc"
#include "common/i18n/locales/us_en_modify.inc"
#include "common/i18n/locales/us_en_lines_a.inc"
#include "common/i18n/locales/us_en_lines_b.inc"
#include "common/i18n/locales/us_en_lines_c.inc"
#include "common/i18n/locales/us_en_lines_d.inc"
#include "common/i18n/locales/us_en_lines_e.inc"
#include "common/i18n/locales/us_en_market_b.inc"
#include "common/i18n/locales/us_en_panel_d.inc"
#include "common/i18n/locales/us_en_canvas_a.inc"
#include "common/i18n/locales/us_en_canvas_b.inc"
#include "common/i18n/locales/us_en_canvas_c.inc"
#include "common/i18n/locales/us_en_canvas_d.inc"
#include "common/i18n/locales/us_en_canvas_e.inc"
#include "common/i18n/locales/us_en_canvas_f.inc"
#include "common/i18n/locales/us_en_canvas_g.inc"
#include "common/i18n/locales/us_en_my_blueprint.inc"
#include "common/i18n/locales/us_en_order_road.inc"
#include "common/i18n/locales/us_en_okx_orders.inc"
#include "common/i18n/locales/us_en_bybit_orders.inc"
#include "common/i18n/locales/us_en_bitget_orders.inc"
#include "common/i18n/locales/us_en_htx_orders.inc"
};

}  // namespace

const TranslationTable& localeUsEn() {
  static const TranslationTable table = makeTranslationTable(kEntries);
  return table;
}

}  // namespace kw
