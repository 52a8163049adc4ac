#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kw {

// An id line the user can select and copy (the platform's own text menu).
// Always plain text: ids come from documents.
QLabel* buildSelectableInfoText(const QString& text, QWidget* parent);
// A new text for a line made above; the selection goes when it changes.
void setSelectableInfoText(QLabel& label, const QString& text);

}  // namespace kw
