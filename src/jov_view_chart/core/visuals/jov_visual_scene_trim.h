#pragma once

#include <QString>
#include <QtGlobal>

namespace kw {

// What the scene limits took out of, or changed in, one scene.
struct JovVisualSceneTrim {
  qint64 layersDropped = 0;          // past the layer cap, with their nodes
  qint64 nodesDropped = 0;           // past the node cap
  qint64 paneNodesDropped = 0;       // on an indicator pane past the last
  qint64 pointsDropped = 0;          // oldest points, spans, segments, levels, boxes
  qint64 textShapeItemsDropped = 0;  // oldest text-shape items
  qint64 tableRowsDropped = 0;
  qint64 tableCellsDropped = 0;
  qint64 nonFiniteItemsDropped = 0;  // an item value that is NaN or infinite
  qint64 farAnchorItemsDropped = 0;  // an index anchor far outside any candle list
  qint64 sizesClamped = 0;           // marker sizes
  qint64 widthsClamped = 0;          // line, border and stroke widths
  qint64 styleNumbersReset = 0;      // non-finite widths, sizes, offsets back to defaults
  qint64 textsCleaned = 0;           // control or bidi characters stripped, or cut

  bool any() const;
  // Something this trim counts that `before` counts nothing of.
  bool reachesBeyond(const JovVisualSceneTrim& before) const;
  // Each count the larger of the two.
  JovVisualSceneTrim merged(const JovVisualSceneTrim& other) const;
  // The one warning line printed for the scene.
  QString describe() const;

  bool operator==(const JovVisualSceneTrim&) const = default;
};

}  // namespace kw
