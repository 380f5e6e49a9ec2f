// The dialogs of the host's lookup-window object: a list of a table's rows with a search box
// (lookup and phrases), and a calendar for one date. Both are forms of the platform, shown
// modally through its dialog service.
#pragma once

#include "platform/Variant.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"

#include <QDate>
#include <QStringList>

#include <optional>
#include <vector>

class QCalendarWidget;

namespace qm::host {

// Lists rows under column captions; typing in edSearch keeps the rows that contain the text in
// any column (without regard to case) and selects the first of them. OK (or a double click on
// a row) picks the selected row, or with `several` every selected row.
class TfrmLookup final : public TForm {
  Q_OBJECT

 public:
  TfrmLookup(const QString& caption, const QStringList& columns, std::vector<VariantList> rows,
             const QString& search, bool several = false);

  // The row picked: after OK, the selected one; none when no row is selected.
  std::optional<VariantList> SelectedRow() const;
  // Every selected row, in the order shown.
  std::vector<VariantList> SelectedRows() const;

  TLabel* lblSearch;
  TEdit* edSearch;
  TListView* lvRows;
  TButton* btnOK;
  TButton* btnCancel;

 private:
  void Filter();
  std::vector<VariantList> rows_;
};

// A calendar for one date. The year is shown and typed as an era year (Gregorian year - 1911)
// when the era calendar is asked for; the year and month edits and the calendar's page follow
// each other, a day is picked in the calendar, and a double click or Enter there confirms.
class TfrmInputDay final : public TForm {
  Q_OBJECT

 public:
  // Starts on `start`; a start before the era's first year starts on 1912-01-01.
  TfrmInputDay(bool eraCalendar, QDate start);

  QDate SelectedDate() const;
  // The selected date as "YYYYMMDD" (Gregorian).
  QString DateKey() const;

  TLabel* lblYear;
  TSpinEdit* seYear;
  TLabel* lblMonth;
  TSpinEdit* seMonth;
  QCalendarWidget* calDays;
  TLabel* lblDate;
  TButton* btnOK;
  TButton* btnCancel;

 private:
  void CreateControls(QDate first);
  void YearMonthChanged();
  void PageChanged(int year, int month);
  void ShowDate();
  int YearOffset() const { return era_ ? 1911 : 0; }

  bool era_;
  bool syncing_ = false;
};

// "YYYYMMDD" as a date; invalid when the text is no such date.
QDate DateFromKey(const QString& key);

}  // namespace qm::host
