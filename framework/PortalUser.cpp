/*
 * Builds a two-column grid of users with OK and Cancel buttons, and fills it from a Variant array.
 * Row 0 is the title row, whose texts come from the language package at creation. On any close the
 * current row is copied into the selection, so Selection also holds a row after Cancel. A double
 * click on the grid clicks OK.
 */
#include "framework/PortalUser.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/Parts.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Grids.h"

#include <algorithm>

namespace qm {

TfrmPortalUser::TfrmPortalUser(TComponent* owner) : TfrmQMDialog(owner) {
  SetName(QStringLiteral("frmPortalUser"));
  SetCaption(QStringLiteral("Portal 用户信息查询"));
  SetBounds(0, 0, 330, 300);
  grUser = MakePart<TStringGrid>(this, this, "grUser");
  grUser->SetBounds(4, 4, 322, 252);
  grUser->SetColCount(2);
  grUser->SetRowCount(2);
  grUser->SetFixedCols(0);
  // One fixed row keeps the titles in row 0; users start at row 1.
  grUser->SetFixedRows(1);
  grUser->SetDefaultRowHeight(18);
  grUser->SetOptions(TGridOptions(goFixedVertLine) | goFixedHorzLine | goVertLine | goHorzLine |
                     goRowSelect);
  grUser->SetColWidths(0, 154);
  grUser->SetColWidths(1, 143);
  grUser->SetCells(0, 0, QStringLiteral("用户编号"));
  grUser->SetCells(1, 0, QStringLiteral("用户名称"));
  grUser->SetOnDblClick(TNotifyEvent::Of(this, &TfrmPortalUser::grUserDblClick));
  BitBtn1 = MakePart<TBitBtn>(this, this, "BitBtn1");
  BitBtn1->SetKind(bkOK);
  BitBtn1->SetCaption(QStringLiteral("确定"));
  BitBtn1->SetBounds(160, 264, 80, 26);
  BitBtn2 = MakePart<TBitBtn>(this, this, "BitBtn2");
  BitBtn2->SetKind(bkCancel);
  BitBtn2->SetCaption(QStringLiteral("取消"));
  BitBtn2->SetBounds(246, 264, 80, 26);
  // The close query runs for OK and Cancel alike and leaves canClose as it is.
  SetOnCloseQuery(TCloseQueryEvent::Of(this, &TfrmPortalUser::FormCloseQuery));
}

void TfrmPortalUser::FormCreate(QObject* sender) {
  TfrmQMDialog::FormCreate(sender);
  for (int c = 0; c < grUser->ColCount(); ++c) {
    // Column 1 uses key "Cells10". The current title is the default, converted to the UI code page
    // because convert is true.
    const QString key = QStringLiteral("Cells") + QString::number(c) + QLatin1Char('0');
    grUser->SetCells(c, 0, LanguageText(QStringLiteral("TfrmPortalUser"), key, true,
                                        grUser->Cells(c, 0)));
  }
}

void TfrmPortalUser::SetUsers(const Variant& users) {
  const int count = users.IsArray() ? users.CellCount() : 0;
  // At least one data row is kept. An empty list gives a row count of 2, and 3 users give 4.
  grUser->SetRowCount(std::max(count, 1) + 1);
  // Row 1 is blanked first so that an empty list shows no entry left from an earlier fill.
  for (int c = 0; c < 2; ++c) grUser->SetCells(c, 1, QString());
  for (int i = 0; i < count; ++i) {
    const Variant user = users.Cell(i);
    for (int c = 0; c < 2; ++c)
      grUser->SetCells(c, i + 1,
                       user.IsArray() && c < user.CellCount() ? VarToStr(user.Cell(c)) : QString());
  }
}

Variant TfrmPortalUser::CurrentUser() const {
  const int row = grUser->Row();
  return VarArrayOf({grUser->Cells(0, row), grUser->Cells(1, row)});
}

void TfrmPortalUser::FormCloseQuery(QObject*, bool&) { selection_ = CurrentUser(); }

// A double click picks the row, as OK does.
void TfrmPortalUser::grUserDblClick(QObject*) { BitBtn1->Click(); }

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
