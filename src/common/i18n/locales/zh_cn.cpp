#include "common/i18n/translation.h"

namespace kw {
namespace {

constexpr TranslationEntry kEntries[] = {
#include "common/i18n/locales/zh_cn_ab.inc"
#include "common/i18n/locales/zh_cn_cm.inc"
#include "common/i18n/locales/zh_cn_node.inc"
#include "common/i18n/locales/zh_cn_rest.inc"
#include "common/i18n/locales/zh_cn_accounts.inc"
#include "common/i18n/locales/zh_cn_settings.inc"
#include "common/i18n/locales/zh_cn_tree.inc"
#include "common/i18n/locales/zh_cn_mounts.inc"
#include "common/i18n/locales/zh_cn_modify.inc"
#include "common/i18n/locales/zh_cn_lines_a.inc"
#include "common/i18n/locales/zh_cn_lines_b.inc"
#include "common/i18n/locales/zh_cn_lines_c.inc"
#include "common/i18n/locales/zh_cn_lines_d.inc"
#include "common/i18n/locales/zh_cn_lines_e.inc"
#include "common/i18n/locales/zh_cn_market_b.inc"
#include "common/i18n/locales/zh_cn_panel_d.inc"
#include "common/i18n/locales/zh_cn_canvas_a.inc"
#include "common/i18n/locales/zh_cn_canvas_b.inc"
#include "common/i18n/locales/zh_cn_canvas_c.inc"
#include "common/i18n/locales/zh_cn_canvas_d.inc"
#include "common/i18n/locales/zh_cn_canvas_e.inc"
#include "common/i18n/locales/zh_cn_canvas_f.inc"
#include "common/i18n/locales/zh_cn_canvas_g.inc"
#include "common/i18n/locales/zh_cn_my_blueprint.inc"
#include "common/i18n/locales/zh_cn_order_road.inc"
#include "common/i18n/locales/zh_cn_okx_orders.inc"
#include "common/i18n/locales/zh_cn_bybit_orders.inc"
#include "common/i18n/locales/zh_cn_bitget_orders.inc"
#include "common/i18n/locales/zh_cn_htx_orders.inc"
};

}  // namespace

const TranslationTable& localeZhCn() {
  static const TranslationTable table = makeTranslationTable(kEntries);
  return table;
}

}  // namespace kw
