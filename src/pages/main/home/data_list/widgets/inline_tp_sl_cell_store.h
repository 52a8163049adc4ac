#pragma once

#include "foundation/observable.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace kw {

// The edit in progress of one price cell. It outlives the cell widget, so
// that a table that rebuilds or scrolls its cells away and back shows the
// same edit: the typed text, the caret, a submit still running.
struct InlineTpSlCellSession {
  bool editing = false;
  bool submitting = false;
  bool tapOutside = false;
  QString text;
  int cursor = 0;
  int selectionStart = -1;  // -1: nothing selected
  int selectionLength = 0;
  bool focused = false;  // the field held the keyboard focus when last seen
  int bound = 0;         // cells showing this session now
  // After each change a submit makes when it ends (the cell bound now repaints).
  Signal<> changed;

  bool busy() const { return editing || submitting; }
};

// The edits in progress of a table's price cells, keyed by each cell's
// identity (the row's identity and the leg). Idle sessions are dropped, so
// the store holds only cells being edited.
class InlineTpSlCellStore {
 public:
  InlineTpSlCellStore() = default;
  InlineTpSlCellStore(const InlineTpSlCellStore&) = delete;
  InlineTpSlCellStore& operator=(const InlineTpSlCellStore&) = delete;

  // The session under identity, made idle when there is none.
  std::shared_ptr<InlineTpSlCellSession> session(const QString& identity);
  // Drops the session under identity unless it is busy.
  void releaseIdle(const QString& identity);
  // After a rebuild of the rows: drops the edits of cells whose row is gone
  // (a closed position), so that a later row of the same identity starts
  // afresh. A submit still running keeps its session until it ends.
  void retainOnly(const QSet<QString>& identities);
  // An edit no cell shows now (its row scrolled away or gone): only then
  // can a rebuild find edits to drop.
  bool holdsUnshownEdits() const;
  bool contains(const QString& identity) const { return sessions_.contains(identity); }
  qsizetype size() const { return sessions_.size(); }
  // Guards a submit that outlives its cell: the store may still be there.
  LifetimeGuard guard() const { return lifetime_.guard(); }

 private:
  QHash<QString, std::shared_ptr<InlineTpSlCellSession>> sessions_;
  Lifetime lifetime_;
};

}  // namespace kw
