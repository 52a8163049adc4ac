// The market page's filters, search and visible list; read from the state
// on every call, never kept.
#include "pages/main/controllers/extension_controller.h"

#include "kit/widgets/fields/input_text_controller.h"

#include <algorithm>

namespace kw {

namespace {

QString filterValueOrAll(const QString& value) {
  const QString trimmed = value.trimmed();
  return trimmed.isEmpty() ? ExtensionController::kAll : trimmed;
}

void appendDistinct(QStringList& values, const QString& text) {
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty() && !values.contains(trimmed)) values << trimmed;
}

// Every word a search may find the record by, in one text.
QString searchTextOf(const MarketExtension& record) {
  QStringList words{record.name(),     record.authorName, record.displayAuthorName(), record.describe,
                    record.description(), record.category(), record.categoryId()};
  words << record.categoryIds;
  words << record.marketType();
  const QStringList types = _resolveMarketExtensionMarketTypes(record.market);
  words << types;
  for (const QString& type : types) words << _localizedMarketExtensionMarketType(type);
  return words.join(u' ');
}

}  // namespace

QStringList ExtensionController::marketTypes() const {
  QStringList values{kAll};
  for (const MarketExtension& record : state_.marketExtensions.items()) {
    for (const QString& type : _resolveMarketExtensionMarketTypes(record.market)) appendDistinct(values, type);
  }
  return values;
}

QStringList ExtensionController::categories() const {
  QStringList values{kAll};
  if (!state_.marketCategories.empty()) {
    for (const MarketExtensionCategory& category : state_.marketCategories.items()) {
      appendDistinct(values, category.displayName());
    }
    return values;
  }
  for (const MarketExtension& record : state_.marketExtensions.items()) appendDistinct(values, record.category());
  return values;
}

void ExtensionController::setMarketType(const QString& value) { state_.activeMarketType.set(filterValueOrAll(value)); }

void ExtensionController::setCategory(const QString& value) { state_.activeCategory.set(filterValueOrAll(value)); }

void ExtensionController::submitSearch(std::optional<QString> text) {
  const QString given = text ? *text : (searchController_ ? searchController_->text() : QString());
  state_.searchKeyword.set(given.trimmed());
}

bool ExtensionController::hasCategoryFilterValue(const QString& value) const {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty() || trimmed == kAll || categories().contains(trimmed)) return true;
  const std::vector<MarketExtensionCategory>& known = state_.marketCategories.items();
  return std::any_of(known.begin(), known.end(),
                     [&](const MarketExtensionCategory& category) { return category.matchesFilterValue(trimmed); });
}

void ExtensionController::normalizeActiveFilters() {
  if (!hasCategoryFilterValue(state_.activeCategory.current())) state_.activeCategory.set(kAll);
  if (!marketTypes().contains(state_.activeMarketType.current())) state_.activeMarketType.set(kAll);
}

bool ExtensionController::isCategoryMatched(const MarketExtension& record, const QString& value) const {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty() || trimmed == kAll) return true;
  if (trimmed == record.category() || trimmed == record.categoryId() || record.categoryIds.contains(trimmed)) return true;
  const std::vector<MarketExtensionCategory>& known = state_.marketCategories.items();
  return std::any_of(known.begin(), known.end(), [&](const MarketExtensionCategory& category) {
    return category.matchesFilterValue(trimmed) && category.matchesExtension(record);
  });
}

std::vector<MarketExtension> ExtensionController::visibleMarketExtensions() const {
  const QString query = state_.searchKeyword.current().trimmed().toLower();
  const QString category = state_.activeCategory.current().trimmed();
  const QString type = state_.activeMarketType.current().trimmed();
  std::vector<MarketExtension> visible;
  for (const MarketExtension& record : state_.marketExtensions.items()) {
    if (!isCategoryMatched(record, category)) continue;
    if (type != kAll && !_resolveMarketExtensionMarketTypes(record.market).contains(type)) continue;
    if (!query.isEmpty() && !searchTextOf(record).toLower().contains(query)) continue;
    visible.push_back(record);
  }
  std::stable_sort(visible.begin(), visible.end(), [](const MarketExtension& a, const MarketExtension& b) {
    if (a.downloadCount != b.downloadCount) return a.downloadCount > b.downloadCount;
    return a.score > b.score;
  });
  return visible;
}

}  // namespace kw
