/*
 * Builds two modal dialogs from platform controls at fixed pixel positions: a filterable row list
 * and a date picker. TfrmLookup keeps the full rows and rebuilds its list view on every search
 * edit, storing in each item the index of its source row so that SelectedRow and SelectedRows
 * return the original rows. TfrmInputDay keeps two year/month spin edits and the calendar page in
 * step through the syncing_ flag, so a change on either side updates the other without the
 * handlers re-entering each other. In era mode, shown years are shifted by 1911 and the earliest
 * date becomes 1912-01-01.
 */
#include "peers/host/LookupDialogs.h"

#include <QCalendarWidget>
#include <QTreeWidget>

#include <algorithm>

namespace qm::host {

namespace {

// Every list column gets this width, and the lookup form's width is derived from it.
constexpr int kColumnWidth = 110;

template <class Control>
Control* Place(TForm* form, const char* name, int left, int top, int width, int height) {
  auto* control = new Control(form, form);
  control->SetName(QLatin1String(name));
  control->SetBounds(left, top, width, height);
  return control;
}

TButton* DialogButton(TForm* form, const char* name, const QString& caption, int left, int top,
                      TModalResult result) {
  TButton* button = Place<TButton>(form, name, left, top, 75, 25);
  button->SetCaption(caption);
  button->SetModalResult(result);
  // Only an mrOk button becomes the default and only an mrCancel button the cancel button; any
  // other result is neither.
  button->SetDefault(result == mrOk);
  button->SetCancel(result == mrCancel);
  return button;
}

// The match is a case-insensitive substring test on each cell's text: "ab" matches a cell reading
// "xABy".
bool RowContains(const VariantList& row, const QString& text) {
  return std::any_of(row.begin(), row.end(), [&](const Variant& cell) {
    return VarToStr(cell).contains(text, Qt::CaseInsensitive);
  });
}

}  // namespace

TfrmLookup::TfrmLookup(const QString& caption, const QStringList& columns,
                       std::vector<VariantList> rows, const QString& search, bool several)
    : TForm(nullptr), rows_(std::move(rows)) {
  SetName(QStringLiteral("frmLookup"));
  SetCaption(caption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  // Two columns give 2*110+20=240, which is raised to the 360 minimum; four columns give 460.
  const int width = std::max(360, kColumnWidth * static_cast<int>(columns.size()) + 20);
  SetBounds(0, 0, width, 330);
  lblSearch = Place<TLabel>(this, "lblSearch", 10, 14, 40, 17);
  lblSearch->SetCaption(QStringLiteral("查询"));
  edSearch = Place<TEdit>(this, "edSearch", 50, 10, width - 60, 21);
  lvRows = Place<TListView>(this, "lvRows", 10, 40, width - 20, 240);
  lvRows->SetViewStyle(vsReport);
  lvRows->SetRowSelect(true);
  lvRows->SetReadOnly(true);
  lvRows->SetHideSelection(false);
  lvRows->SetMultiSelect(several);
  for (const QString& column : columns) {
    TListColumn* c = lvRows->Columns()->Add();
    c->SetCaption(column);
    c->SetWidth(kColumnWidth);
  }
  btnOK = DialogButton(this, "btnOK", QStringLiteral("确定"), width - 170, 290, mrOk);
  btnCancel = DialogButton(this, "btnCancel", QStringLiteral("取消"), width - 85, 290, mrCancel);
  // The text is set before the change handler is attached, so the initial filter comes from the
  // explicit call below.
  edSearch->SetText(search);
  edSearch->SetOnChange(TNotifyEvent::Of([this](QObject*) { Filter(); }));
  connect(lvRows->TreeWidget(), &QTreeWidget::itemDoubleClicked, this, [this] {
    // A double click confirms only when a row is selected.
    if (lvRows->Selected()) SetModalResult(mrOk);
  });
  Filter();
  SetActiveControl(edSearch);
}

void TfrmLookup::Filter() {
  TListItems* items = lvRows->Items();
  items->BeginUpdate();
  items->Clear();
  // Trimming makes a search of spaces alone show every row.
  const QString text = edSearch->GetText().trimmed();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const VariantList& row = rows_[i];
    if (!text.isEmpty() && !RowContains(row, text)) continue;
    TListItem* item = items->Add();
    // The item keeps its index into rows_, so the selection maps back to the right row after
    // filtering. If rows 0 and 1 are hidden, the first item shown carries index 2.
    item->Data = reinterpret_cast<void*>(i);
    item->SetCaption(row.empty() ? QString() : VarToStr(row.front()));
    for (std::size_t c = 1; c < row.size(); ++c) item->SubItems()->Add(VarToStr(row[c]));
  }
  items->EndUpdate();
  // Selecting the first match lets OK pick it at once; with no match nothing is selected and
  // SelectedRow answers none.
  if (items->Count() > 0) lvRows->SetSelected(items->Item(0));
}

std::optional<VariantList> TfrmLookup::SelectedRow() const {
  const TListItem* item = lvRows->Selected();
  if (!item) return std::nullopt;
  return rows_.at(reinterpret_cast<std::size_t>(item->Data));
}

std::vector<VariantList> TfrmLookup::SelectedRows() const {
  std::vector<VariantList> picked;
  TListItems* items = lvRows->Items();
  // Items are walked in display order, which sets the order of the answer.
  for (int i = 0; i < items->Count(); ++i)
    if (items->Item(i)->Selected())
      picked.push_back(rows_.at(reinterpret_cast<std::size_t>(items->Item(i)->Data)));
  return picked;
}

TfrmInputDay::TfrmInputDay(bool eraCalendar, QDate start) : TForm(nullptr), era_(eraCalendar) {
  SetName(QStringLiteral("frmInputDay"));
  SetCaption(QStringLiteral("日期选择"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 300, 300);
  const QDate first = era_ ? QDate(1912, 1, 1) : QDate(1, 1, 1);
  // An invalid start falls back to today, and a start before the first allowed date moves up to
  // that date.
  if (!start.isValid()) start = QDate::currentDate();
  start = std::max(start, first);
  CreateControls(first);
  calDays->setSelectedDate(start);
  // The edits are synced by hand here because the change handlers are connected only afterwards.
  PageChanged(start.year(), start.month());
  ShowDate();
  const TNotifyEvent changed = TNotifyEvent::Of([this](QObject*) { YearMonthChanged(); });
  seYear->SetOnChange(changed);
  seMonth->SetOnChange(changed);
  connect(calDays, &QCalendarWidget::currentPageChanged, this,
          [this](int year, int month) { PageChanged(year, month); });
  connect(calDays, &QCalendarWidget::selectionChanged, this, [this] { ShowDate(); });
  connect(calDays, &QCalendarWidget::activated, this, [this] { SetModalResult(mrOk); });
}

void TfrmInputDay::CreateControls(QDate first) {
  lblYear = Place<TLabel>(this, "lblYear", 10, 14, 40, 17);
  lblYear->SetCaption(era_ ? QStringLiteral("民国年") : QStringLiteral("年"));
  seYear = Place<TSpinEdit>(this, "seYear", 55, 10, 80, 22);
  // The ranges are in shown years: era mode allows 1 to 8088 (9999-1911), Gregorian mode 1 to
  // 9999.
  seYear->SetMinValue(first.year() - YearOffset());
  seYear->SetMaxValue(9999 - YearOffset());
  lblMonth = Place<TLabel>(this, "lblMonth", 150, 14, 30, 17);
  lblMonth->SetCaption(QStringLiteral("月"));
  seMonth = Place<TSpinEdit>(this, "seMonth", 185, 10, 60, 22);
  seMonth->SetMinValue(1);
  seMonth->SetMaxValue(12);
  calDays = new QCalendarWidget(this);
  calDays->setObjectName(QStringLiteral("calDays"));
  // The year and month edits replace the hidden navigation bar.
  calDays->setNavigationBarVisible(false);
  calDays->setMinimumDate(first);
  calDays->setGeometry(10, 40, 280, 180);
  lblDate = Place<TLabel>(this, "lblDate", 10, 230, 280, 17);
  btnOK = DialogButton(this, "btnOK", QStringLiteral("确定"), 130, 260, mrOk);
  btnCancel = DialogButton(this, "btnCancel", QStringLiteral("取消"), 215, 260, mrCancel);
}

QDate TfrmInputDay::SelectedDate() const { return calDays->selectedDate(); }

QString TfrmInputDay::DateKey() const {
  return SelectedDate().toString(QStringLiteral("yyyyMMdd"));
}

// The year or month edit changed: the calendar shows that month, on the same day where the
// month has it.
void TfrmInputDay::YearMonthChanged() {
  // Skips the OnChange events that PageChanged itself fires while writing the edits.
  if (syncing_) return;
  // In era mode the year 113 becomes 2024.
  const int year = std::clamp(seYear->Value() + YearOffset(), 1, 9999);
  const int month = std::clamp(seMonth->Value(), 1, 12);
  const QDate page(year, month, 1);
  if (!page.isValid() || page < calDays->minimumDate()) return;
  // The day is kept where the month allows it: January 31 moved to February 2024 becomes February
  // 29.
  const int day = std::min(SelectedDate().day(), page.daysInMonth());
  // The flag stops the currentPageChanged signal from writing back into the edits.
  syncing_ = true;
  calDays->setCurrentPage(year, month);
  calDays->setSelectedDate(QDate(year, month, day));
  syncing_ = false;
}

// The calendar turned to another month (keys in the calendar): the edits follow.
void TfrmInputDay::PageChanged(int year, int month) {
  if (syncing_) return;
  syncing_ = true;
  seYear->SetValue(year - YearOffset());
  seMonth->SetValue(month);
  syncing_ = false;
}

void TfrmInputDay::ShowDate() {
  const QDate date = SelectedDate();
  lblDate->SetCaption(era_ ? QStringLiteral("民国 %1/%2/%3")
                                 .arg(date.year() - YearOffset())
                                 .arg(date.month(), 2, 10, QLatin1Char('0'))
                                 .arg(date.day(), 2, 10, QLatin1Char('0'))
                           : date.toString(QStringLiteral("yyyy/MM/dd")));
}

QDate DateFromKey(const QString& key) {
  // The length check rejects texts such as "2024315"; an impossible date such as "20240230" parses
  // to an invalid date.
  if (key.size() != 8) return {};
  return QDate::fromString(key, QStringLiteral("yyyyMMdd"));
}

}  // namespace qm::host
