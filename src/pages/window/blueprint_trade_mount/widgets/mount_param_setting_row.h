#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

class TextWidget;

namespace detail {

// A parameter's label and description at the left, taking the free width,
// and its control at the right.
class MountParamSettingRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kTextGap = 4;
  static constexpr int kControlGap = 12;

  // Takes over trailing.
  MountParamSettingRow(const QString& label, const QString& description, QWidget* trailing,
                       QWidget* parent = nullptr);

  void setTexts(const QString& label, const QString& description);
  TextWidget* label() const { return label_; }
  TextWidget* description() const { return description_; }
  QWidget* trailing() const { return trailing_; }

 private:
  TextWidget* label_ = nullptr;
  TextWidget* description_ = nullptr;
  QWidget* trailing_ = nullptr;
};

}  // namespace detail
}  // namespace kw
