#include "common/i18n/translation.h"

#include <utility>

namespace kw {
namespace {

using Entry = std::pair<const char16_t*, const char16_t*>;

constexpr Entry kEntries[] = {
#include "common/i18n/locales/zh_cn_ab.inc"
#include "common/i18n/locales/zh_cn_cm.inc"
#include "common/i18n/locales/zh_cn_node.inc"
#include "common/i18n/locales/zh_cn_rest.inc"
};

}  // namespace

const TranslationTable& localeZhCn() {
  static const TranslationTable table = [] {
    TranslationTable t;
    t.reserve(static_cast<qsizetype>(std::size(kEntries)));
    for (const auto& [key, text] : kEntries) t.insert(QString::fromUtf16(key), QString::fromUtf16(text));
    return t;
  }();
  return table;
}

}  // namespace kw
