#pragma once

#include <QObject>
#include <QString>

namespace kw {

// A text a caller holds for a ChartInputWidget: the input shows it, writes
// each edit into it, and follows changes made to it from outside.
class ChartTextController : public QObject {
  Q_OBJECT
 public:
  explicit ChartTextController(QString text = {}, QObject* parent = nullptr)
      : QObject(parent), text_(std::move(text)) {}

  const QString& text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged(text_);
  }

 Q_SIGNALS:
  void textChanged(const QString& text);

 private:
  QString text_;
};

}  // namespace kw
