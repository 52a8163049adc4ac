#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>

namespace kw {

class TextWidget;

namespace detail {

// What every row of the mount editor shares: its label (a translation key)
// in a fixed column at the left, grey and small, wrapping inside the column
// and clipped at the row's edge, and one control filling the rest. The
// label stands centred beside the control, or at its top set a few pixels
// lower.
class MountLabeledRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 88;
  static constexpr double kLabelSize = 10;

  struct LabelPlacement {
    bool top = false;  // else centred vertically
    int offset = 0;    // below the top, when at the top
    bool operator==(const LabelPlacement&) const = default;
  };

  MountLabeledRow(const QString& labelKey, LabelPlacement placement, QWidget* parent = nullptr);

  TextWidget* label() const { return label_; }
  QWidget* control() const { return control_; }
  const LabelPlacement& labelPlacement() const { return placement_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  // The control, taken over; it fills the row right of the label column.
  void setControl(QWidget* control);
  void setLabelKey(const QString& labelKey);
  void setLabelPlacement(LabelPlacement placement);
  void resizeEvent(QResizeEvent* event) override;

 private:
  int controlHeight(int width) const;
  void place();

  TextWidget* label_ = nullptr;
  QPointer<QWidget> control_;
  LabelPlacement placement_;
};

}  // namespace detail
}  // namespace kw
