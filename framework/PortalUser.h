// TfrmPortalUser: the list of the portal's users from which the recipients dialog picks one.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "framework/QMDialogCF.h"
#include "platform/Variant.h"

namespace qm {

class TBitBtn;
class TStringGrid;

class TfrmPortalUser : public TfrmQMDialog {
  Q_OBJECT

 public:
  explicit TfrmPortalUser(TComponent* owner);

  // --- Components.
  TStringGrid* grUser = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;

  // Lists the users: `users` is an array from 0 whose entries are [code, name]; entry i goes
  // to row i + 1, below the title row.
  void SetUsers(const Variant& users);
  // [code, name] of the current row.
  Variant CurrentUser() const;
  // What the dialog held when it was last closed: [code, name] of the row then current.
  const Variant& Selection() const { return selection_; }

 protected:
  // The dialog's creation; then each title cell of column c takes the language text of key
  // "Cells" + c + "0", as the recipients dialog's titles do.
  void FormCreate(QObject* sender) override;
  virtual void FormCloseQuery(QObject* sender, bool& canClose);
  virtual void grUserDblClick(QObject* sender);

 private:
  Variant selection_;
};

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
