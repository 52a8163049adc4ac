#pragma once

#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace kw {

// Colours, sizes and pictures shared by the market quotes list and grid.
struct MarketQuotesLook {
  static constexpr int kColumnCount = 7;
  static constexpr int kHeaderHeight = 32;
  static constexpr int kRowHeight = 32;
  static constexpr int kRowGap = 4;
  static constexpr int kNumberInset = 15;
  static constexpr int kPairInset = 12;
  static constexpr int kPairTitleMaxWidth = 200;
  static constexpr int kStarSize = 11;
  static constexpr int kSortIconSize = 10;
  static constexpr int kCardHeight = 120;
  static constexpr int kCardGap = 1;
  static constexpr int kCardInsetX = 10;
  static constexpr int kCardInsetY = 8;
  static constexpr int kMaxGridColumns = 1000;

  static inline const QColor kRise = KitColor(KitColorRole::rise).resolve();
  static inline const QColor kFall = KitColor(KitColorRole::fall).resolve();
  static inline const QColor kGrey = KitColor(KitColorRole::secondaryText).resolve();
  static inline const QColor kLightGrey = KitColor(KitColorRole::bodyText).resolve();
  static inline const QColor kAccent = KitColor(KitColorRole::accent).resolve();
  static inline const QColor kWhite = KitColor(KitColorRole::strongText).resolve();
  static inline const QColor kEvenRow{kQuotesEvenRow};
  static inline const QColor kOddRow{kQuotesOddRow};
  static inline const QColor kRule{kQuotesRule};
  static inline const QColor kSeparator{kQuotesSeparator};

  // The seven columns of a list row or the header inside box, by the
  // shares 3 : 2 : 2 : 2 : 2 : 2 : 2.
  static std::array<QRect, kColumnCount> columnRects(const QRect& box);
  // The row's background by its position among the shown rows.
  static QColor rowBackground(int position) { return position % 2 == 0 ? kEvenRow : kOddRow; }
  // Price and change texts: green from 0 up, red below, white without a change.
  static QColor changeTextColor(const std::optional<double>& percent);
  // "assets/svg/up.svg" from 0 up (an absent change counts as 0), else down.
  static QString changeArrowAsset(const std::optional<double>& percent);
  static QString starAsset(bool favorite);

  // Columns of a grid of width w: the larger of ceil((w + 1) / 121) and
  // floor((w + 1) / 111), each kept within 1 ... 1000.
  static int gridColumnCount(double width);
  // A card's fill by the change percent.
  static QColor cardBackground(const std::optional<double>& percent);

  // An SVG of the bundle drawn size x size, in one colour or (an invalid
  // colour) in its own ones; kept per path, size, colour and pixel ratio;
  // empty for an unreadable file.
  static QPixmap tintedIcon(const QString& assetPath, int size, const QColor& color, qreal pixelRatio);
  // Draws it centred in box.
  static void paintIcon(QPainter& p, const QRectF& box, const QString& assetPath, int size, const QColor& color = {});
};

}  // namespace kw
