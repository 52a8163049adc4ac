#pragma once
// Turns a strategy's "chart.visual.scene" map into the visual scene a chart
// paints: layers, nodes and items read leniently, text-shape markers of
// different nodes stacked apart.

#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_scene.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kw {

// The records of node and item maps read by earlier builds of one chart's
// scenes. While a Scope of it lasts, builds on this thread take a map's
// record from it instead of reading the map again. Under copy-on-write a map it
// shares cannot change (a write through any other holder copies it first),
// so a record stays true while the map is the same; without copy-on-write
// it keeps nothing. Each build forgets the items it did not meet. Besides,
// it keeps the last records of each node's item list, so that a list cut a
// few bars further along takes the records of the maps it shares with the
// last one in one walk.
// What the text-shape stacking read of each marker node in its last call.
class TextShapeStackingMemo;

class ChartVisualSceneBuildMemory {
 public:
  ChartVisualSceneBuildMemory();
  ~ChartVisualSceneBuildMemory();
  ChartVisualSceneBuildMemory(const ChartVisualSceneBuildMemory&) = delete;
  ChartVisualSceneBuildMemory& operator=(const ChartVisualSceneBuildMemory&) = delete;

  class Scope {
   public:
    explicit Scope(ChartVisualSceneBuildMemory& memory);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ChartVisualSceneBuildMemory* outer_;
  };

  // The node and item records held now.
  size_t size() const;
  void clear();

  struct Store;

 private:
  friend class ChartVisualSceneBuilder;
  std::unique_ptr<Store> store_;
};

class ChartVisualSceneBuilder {
 public:
  // A new scene, within the chart's scene limits. Missing or malformed
  // values take their defaults; a container of the wrong kind (a non-list
  // where a list is needed, a non-map where a map is) throws kw::Error.
  static JovVisualScenePtr build(const Value& scene, std::span<const KLineEntity> candles);

  // The colour of a value's text form, as parseSceneColor reads it
  // (0xAARRGGBB); none for anything else.
  static std::optional<quint32> parseColor(const Value& value);

  // The last step of build: markers of different text-shape nodes that share
  // a pane, a candle, a price (or a bar-extreme placement) and a side are
  // pushed apart vertically. Only item offsets change; an unchanged node
  // stays the same object.
  // With a memo, the group keys read of a node the last call met are taken
  // from it while they hold (the same node, its anchors on the same candles);
  // and while the last call moved nothing, a scene that differs from its
  // scene in a few nodes is answered by counting those nodes alone.
  static std::vector<JovVisualLayer> normalizeTextShapeScene(std::vector<JovVisualLayer> layers,
                                                             std::span<const KLineEntity> candles,
                                                             TextShapeStackingMemo* memo = nullptr);
  static std::shared_ptr<TextShapeStackingMemo> makeTextShapeStackingMemo();

  // Makes start-up's chart scenes go through build.
  static void install();

 private:
  struct ParsedTextShape {
    JovVisualTextShape shape = JovVisualTextShape::flag;
    std::optional<QString> icon{};
  };

  // The same, none when no marker moves (the layers stand as they are).
  static std::optional<std::vector<JovVisualLayer>> stackTextShapes(const std::vector<JovVisualLayer>& layers,
                                                                    std::span<const KLineEntity> candles,
                                                                    TextShapeStackingMemo* memo);

  static JovVisualLayer buildLayer(const Value& map);
  static JovVisualNodePtr buildNode(const Value& map);

  static qint64 toInt(const Value& value);
  static double toDouble(const Value& value, double fallback = 0.0);
  static bool toBool(const Value& value, bool fallback);
  // The elements of the value under `key`, a list: none for an absent
  // value or a series of numbers; throws for any other kind.
  static const ValueList* listElements(const Value& list, const Key& key);
  // The elements of a list-valued key that are maps; absent is empty.
  static std::vector<const Value*> mapList(const Value& map, const Key& key);
  // One record per map element, in order.
  template <class T, class Reader>
  static std::vector<T> mapList(const Value& map, const Key& key, Reader reader);
  // The same as a scene list, read through the memory of the build's scope
  // when there is one.
  template <class T, class Reader>
  static JovVisualList<T> itemList(const Value& map, const Key& key, Reader reader);
  // The records of the map elements of the list under `key` of `node`
  // through the memory, kept there as the last records of that list.
  template <class T, class Reader>
  static std::shared_ptr<const std::vector<T>> rememberedList(const Value& node, const Key& key,
                                                              ChartVisualSceneBuildMemory::Store& memory,
                                                              Reader reader);

  static JovVisualAnchor parseAnchor(const Value& map, const Key& key);
  static JovVisualAnchorSnap parseAnchorSnap(const Value& value);
  static JovVisualPaneTarget parsePane(const Value& value);
  static JovVisualRenderLayer parseRenderLayer(const Value& value);
  static JovVisualPlotStyle parsePlotStyle(const Value& value);
  static JovVisualStrokeStyle parseStrokeStyle(const Value& value);
  static JovVisualBarColorMode parseBarColorMode(const Value& value);
  static JovVisualTextAlign parseTextAlign(const Value& value);
  static JovVisualTablePlacement parseTablePlacement(const Value& value);
  static ParsedTextShape parseTextShape(const Value& value);

  static JovVisualList<JovVisualValuePoint> parseValuePoints(const Value& node);
  static JovVisualList<JovVisualFillPoint> parseFillPoints(const Value& node);
  static JovVisualList<JovVisualLevelLine> parseLevelLines(const Value& node);
  static JovVisualList<JovVisualLineSegment> parseLineSegments(const Value& node);
  static JovVisualList<JovVisualBoxItem> parseBoxes(const Value& node);
  static JovVisualList<JovVisualTextShapeItem> parseTextShapeItems(const Value& node);
  static JovVisualList<JovVisualBarColorPoint> parseBarColorPoints(const Value& node);
  static JovVisualList<JovVisualBackgroundSpan> parseBackgroundSpans(const Value& node);
  static std::vector<JovVisualTableRow> parseTableRows(const Value& node);
  static std::vector<JovVisualTableCell> parseTableCells(const Value& row);
};

}  // namespace kw
