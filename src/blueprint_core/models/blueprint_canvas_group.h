#pragma once

#include "foundation/value.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// A titled, coloured frame drawn around nodes on the canvas. Documents keep
// their groups as JSON objects in a list under metadata key "canvasGroups".
struct BlueprintCanvasGroup {
  QString id;
  QString title;
  QString color;
  QStringList nodeIds;  // member node ids, in order
  bool collapsed = false;
  bool composite = false;  // stands for a composite node the editor can enter
  // Margins around the member nodes' bounding box when there is no usable
  // explicit frame (the top one leaves room for the title).
  double paddingLeft = 20.0;
  double paddingTop = 42.0;
  double paddingRight = 20.0;
  double paddingBottom = 20.0;
  std::optional<double> frameLeft{};
  std::optional<double> frameTop{};
  std::optional<double> frameWidth{};
  std::optional<double> frameHeight{};

  // A value not given keeps the existing one, so a frame value cannot be
  // unset this way.
  struct Changes {
    std::optional<QString> title{};
    std::optional<QString> color{};
    std::optional<QStringList> nodeIds{};
    std::optional<bool> collapsed{};
    std::optional<bool> composite{};
    std::optional<double> paddingLeft{};
    std::optional<double> paddingTop{};
    std::optional<double> paddingRight{};
    std::optional<double> paddingBottom{};
    std::optional<double> frameLeft{};
    std::optional<double> frameTop{};
    std::optional<double> frameWidth{};
    std::optional<double> frameHeight{};
  };
  BlueprintCanvasGroup copyWith(const Changes& changes) const;

  // The explicit frame when all four values are set and both sizes are
  // positive (NaN fails), else none.
  std::optional<QRectF> frameRect() const;

  // Every key always written, unset frame values as null, reals with a
  // fraction.
  Value toJson() const;
  // Throws kw::Error when a padding or frame value is present and not a
  // number.
  static BlueprintCanvasGroup fromJson(const Value& object);
};

}  // namespace kw
