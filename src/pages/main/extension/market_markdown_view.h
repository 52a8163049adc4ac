#pragma once

#include <QTextDocument>
#include <QTextEdit>

namespace kw {

// A document that loads nothing: pictures and other resources a text
// names stay out.
class InertTextDocument : public QTextDocument {
  Q_OBJECT
 public:
  using QTextDocument::QTextDocument;
  // How many resources it was asked for (and refused).
  int refusedResources() const { return refused_; }

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  int refused_ = 0;
};

// Markdown from the market, shown read-only in the page's look: headings
// at 18, 16 and 14 pixels, body at 12 with a 1.55 line height, links in
// the accent colour (and inert), quotes on a dark band with an accent bar,
// code on a dark ground and code blocks in a bordered box. Raw HTML is
// read as text and no resource is ever loaded. The text can be selected
// and copied; the view is as tall as its text and never scrolls itself.
class MarketMarkdownView : public QTextEdit {
  Q_OBJECT
 public:
  explicit MarketMarkdownView(const QString& markdown, QWidget* parent = nullptr);
  InertTextDocument* inertDocument() const { return document_; }
  // As tall as its text at a width.
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void applyLook();
  int textHeight() const;

  InertTextDocument* document_;
};

}  // namespace kw
