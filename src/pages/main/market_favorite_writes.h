#pragma once

#include <QString>

#include <map>

namespace kw {

// The star writes of a market list still running, per market mode and
// symbol key. A tap while an earlier write of the same row is still running
// toggles what that write asked for, not the star as it is shown yet, so
// two quick taps end where the user left the star.
class MarketFavoriteWrites {
 public:
  // A write starts; `shownStarred` whether the list's set holds the key now.
  // Returns whether the tap unstars (true) or stars the row.
  bool begin(const QString& mode, const QString& key, bool shownStarred);
  // The write that begin() answered `starred` for has ended; a write that
  // failed leaves the row as it was before it.
  void end(const QString& mode, const QString& key, bool starred, bool written);

 private:
  struct Pending {
    int writes = 0;
    bool wanted = false;  // what the last write asked for: starred
  };
  static QString pendingKey(const QString& mode, const QString& key) { return mode + u'\n' + key; }

  std::map<QString, Pending> pending_;
};

}  // namespace kw
