#pragma once

#include <QRgb>

namespace kw {

// Colours of one screen's own look that no palette role has: the screens
// take them from here, so a colour has one home beside the palette.

// The market quotes: the list's rows and rules, and the card grid's ground
// by the day's change, lightest near zero.
inline constexpr QRgb kQuotesEvenRow = 0xFF3B3B3B;
inline constexpr QRgb kQuotesOddRow = 0xFF4C4C4C;
inline constexpr QRgb kQuotesRule = 0xFF2E2E2E;
inline constexpr QRgb kQuotesSeparator = 0xFF5C5C5C;
inline constexpr QRgb kQuotesRiseHalf = 0xFF56B37B;  // up to 0.5 %
inline constexpr QRgb kQuotesRiseOne = 0xFF65B986;   // up to 1 %
inline constexpr QRgb kQuotesRiseThree = 0xFF45BB73;  // up to 3 %
inline constexpr QRgb kQuotesRiseMore = 0xFF319658;
inline constexpr QRgb kQuotesFallHalf = 0xFFEA5351;
inline constexpr QRgb kQuotesFallOne = 0xFFDD3937;
inline constexpr QRgb kQuotesFallThree = 0xFFED201D;
inline constexpr QRgb kQuotesFallMore = 0xFFC60502;

// The home market list: a favourite's star.
inline constexpr QRgb kMarketListStarOn = 0xFFF0B90B;

// The futures open orders: the outline of an idle order-type tab and the
// divider between tabs.
inline constexpr QRgb kOrderTypeTabLine = 0xFF2A2A2C;

// The extension market: the accents of a risk and a debug extension, the
// stars of a rating, the banner's shade (drawn at falling alphas) and the
// details' quote band, code ground and code outline.
inline constexpr QRgb kExtensionTypeRisk = 0xFFED201D;
inline constexpr QRgb kExtensionTypeDebug = 0xFF00C2A8;
inline constexpr QRgb kExtensionStarOn = 0xFFFEBC2E;
inline constexpr QRgb kExtensionBannerShade = 0xFF0A0B0E;
inline constexpr QRgb kExtensionQuoteBand = 0xFF1A1C21;
inline constexpr QRgb kExtensionCodeGround = 0xFF141519;
inline constexpr QRgb kExtensionCodeBorder = 0xFF34373E;

// The backtest window: the ground of its toolbar and result tabs.
inline constexpr QRgb kBacktestGround = 0xFF1A1A1A;

// The debug replay window: its amber marks, the box of its cards, rows and
// blocks, and the timeline ruler's track.
inline constexpr QRgb kDebugAmber = 0xFFF6B94E;
inline constexpr QRgb kDebugBox = 0xFF262626;
inline constexpr QRgb kDebugRulerTrack = 0xFF3C3C3C;

// The settings window: the navigation's divider, a row's panel and the
// stroke across the swatch of "no colour".
inline constexpr QRgb kSettingsDivider = 0xFF3A3A3A;
inline constexpr QRgb kSettingsRowFill = 0xFF383838;
inline constexpr QRgb kSettingsNoColorStroke = 0xFFE02D2D;

// The order window: the buy and sell price tags, top to bottom.
inline constexpr QRgb kOrderBuyTagTop = 0xFF2BA0E1;
inline constexpr QRgb kOrderBuyTagBottom = 0xFF0C73AC;
inline constexpr QRgb kOrderSellTagTop = 0xFFEF2726;
inline constexpr QRgb kOrderSellTagBottom = 0xFFA81F22;

// The blueprint canvas: its glass look's white light (sheens, hairlines, the
// selection band) and black (edges, veils, shadows of cards and dialogs, the
// major grid lines), each at its own alpha; the minor grid lines; a node
// card's ground; the active canvas tab; the minimap's ground and cards.
inline constexpr QRgb kCanvasLight = 0xFFFFFFFF;
inline constexpr QRgb kCanvasDark = 0xFF000000;
inline constexpr QRgb kCanvasGridMinor = 0xFF2E2E2E;
inline constexpr QRgb kCanvasCardGround = 0x80000000;
inline constexpr QRgb kCanvasTabActive = 0xFF2E2E2E;
inline constexpr QRgb kCanvasMinimapArea = 0xFF1C1C1C;
inline constexpr QRgb kCanvasMinimapNode = 0xFF5C5C5C;

// The blueprint canvas's wires by flow kind, and a wire from an inline
// constant.
inline constexpr QRgb kWireData = 0xFF32A5E4;
inline constexpr QRgb kWireEvent = 0xFFFF5714;
inline constexpr QRgb kWireUi = 0xFF00C2A8;
inline constexpr QRgb kWireInlineConst = 0xFF808080;

// A node card's title colour by its node's category.
inline constexpr QRgb kNodeTitleMarket = 0xFFFF5714;
inline constexpr QRgb kNodeTitleIndicator = 0xFF8085FF;
inline constexpr QRgb kNodeTitleChart = 0xFF0DE7F6;
inline constexpr QRgb kNodeTitleSignal = 0xFF2E2E2E;
inline constexpr QRgb kNodeTitleLogic = 0xFF32A5E4;
inline constexpr QRgb kNodeTitleRisk = 0xFFED201D;
inline constexpr QRgb kNodeTitleOrder = 0xFF5ECC89;  // also the function nodes
inline constexpr QRgb kNodeTitleTool = 0xFFCA3BB7;
inline constexpr QRgb kNodeTitleState = 0xFFD900FF;
inline constexpr QRgb kNodeTitleEvent = 0xFFFEBC2E;

}  // namespace kw
