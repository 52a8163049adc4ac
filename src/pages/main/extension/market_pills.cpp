#include "pages/main/extension/market_pills.h"

#include "kit/style/kit_color.h"
#include "pages/main/extension/extension_market_texts.h"
#include "services/system/extension_service.h"

namespace kw {

namespace {

constexpr double kPillHeight = 20;
constexpr double kPillRadius = 6;

}  // namespace

ExtensionModePill::ExtensionModePill(const QString& mode, QWidget* parent)
    : MarketPill(detail::extensionBadge(extensionModeLabelKey(mode), false, extensionAccentForType(mode),
                                        KitColorRole::strongText),
                 parent) {}

ExtensionInstalledPill::ExtensionInstalledPill(QWidget* parent)
    : MarketPill(detail::extensionBadge(QStringLiteral("extension_installed"), false,
                                        QColor::fromRgba(kMarketInstalledGreen),
                                        KitColor::fixed(QColor::fromRgba(kMarketInstalledGreen))),
                 parent) {}

ExtensionUpdatePill::ExtensionUpdatePill(QWidget* parent)
    : MarketPill(detail::extensionBadge(QStringLiteral("extension_update_available"), false,
                                        QColor::fromRgba(kMarketBlue), KitColor::fixed(QColor::fromRgba(kMarketBlue))),
                 parent) {}

MarketCategoryPill::MarketCategoryPill(const QString& name, QWidget* parent)
    : MarketPill({.text = name,
                  .literal = true,
                  .fill = KitColorRole::raised,
                  .border = KitColorRole::track,
                  .textColor = KitColorRole::secondaryText,
                  .height = kPillHeight,
                  .radius = kPillRadius},
                 parent) {}

MarketTypePill::MarketTypePill(QString marketType, QWidget* parent)
    : MarketPill({}, parent), marketType_(std::move(marketType)) {
  setOptions(look());
}

MarketPillOptions MarketTypePill::look() const {
  const KitColor blue = KitColor::fixed(QColor::fromRgba(kMarketBlue));
  return {.text = _localizedMarketExtensionMarketType(marketType_),
          .literal = true,
          .fill = blue.withOpacity(0.12),
          .border = blue.withOpacity(0.5),
          .textColor = KitColorRole::strongText,
          .height = kPillHeight,
          .radius = kPillRadius};
}

void MarketTypePill::kitChanged(KitChange change) {
  MarketPill::kitChanged(change);
  if (change == KitChange::locale) setOptions(look());
}

}  // namespace kw
