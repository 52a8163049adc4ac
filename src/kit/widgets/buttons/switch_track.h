#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace kw {

// The look both segmented switches share (AppSwitch, AppSwitchMulti): a
// tinted track with three hard shadows, a translucent accent thumb and one
// centred label per segment, white on the selected one.
struct SwitchTrackLook {
  QRectF track;        // the whole switch
  double trackRadius;  // corner radius of the track
  QRectF area;         // the inner area the segments divide
  double thumbRadius;
  double thumbLeft;     // the thumb's left edge, from the area's left
  QStringList labels;   // translated, left to right
  int selected;         // the white label
};

void paintSwitchTrack(QPainter& painter, const SwitchTrackLook& look);

// Which of count equal segments of area a point falls in; -1 outside.
int switchSegmentAt(const QRectF& area, int count, QPointF at);

}  // namespace kw
