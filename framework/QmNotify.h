// TfrmNotify: the recipients dialog of the option form. It lists who is told when the job ends
// and how (system message, short message, mail), picks recipients from the system's users or,
// when the company runs its portal, from the portal's users, and reads and writes the list as
// the recipients text that travels with the job:
//   <?xml version="1.0" encoding="GB2312"?><Root><R1 ID=".." Name=".." Mob=".." Mail=".."
//   Type="1" Msg="YNN"/>...</Root>
// ("N" instead when the list was confirmed empty).
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "framework/QMForm.h"
#include "platform/Variant.h"

namespace qm {

class TBitBtn;
class TCellEditGrid;
class TMemo;
class TfrmBaseOpt;

class TfrmNotify : public TQMForm {
  Q_OBJECT

 public:
  // The dialog of the option form (its owner), knowing whether the company runs its portal
  // ("Y") and the address of the portal's web service. Call AfterConstruction (or use
  // CreateForm-like steps) before use: that sets up the type list and the cell editors.
  TfrmNotify(TfrmBaseOpt* optionForm, const QString& portalStarted,
             const QString& portalServiceUrl);

  // --- Components.
  TCellEditGrid* grReceive = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;
  TMemo* me04 = nullptr;  // hidden: the hint of the recipient column
  TMemo* me01 = nullptr;  // hidden: the recipient types ("1.系统用户", "5.Portal用户")

  // The grid's rows as a recipients text: the rows with a recipient, each element numbered by
  // its row; "N" when there is none.
  QString BuildRecipientsXml();
  // Fills the grid from a recipients text; a text that is not a document leaves one empty row.
  void LoadRecipientsXml(const QString& text);
  // The portal's answer listing its users; empty when there is no portal address, the service
  // gives nothing, or it fails (then the failure is shown).
  QString FetchPortalUsers();
  // Fills the current row from a recipient the user picks: from the system's users through the
  // option form's lookup window, or from the portal's users. Only in the recipient column of a
  // row below the titles.
  void PickRecipient();
  // Shows the portal users (an array from 0 of [code, name]) to pick one; true with the
  // picked [code, name] after OK, false with nothing otherwise.
  bool PickPortalUser(const Variant& users, Variant& selection);
  // The recipients text of the last OK.
  const QString& Recipients() const { return recipients_; }
  // Whether recipients come from the portal: it runs and its address is known.
  bool PortalOn() const;
  // The type of recipient the picker gives ("1.系统用户" or "5.Portal用户").
  QString TypeText() const;

 protected:
  void FormCreate(QObject* sender) override;
  virtual void FormKeyDown(QObject* sender, int& key, TShiftState shift);
  // The dialog's own F2: the lookup of the recipient column.
  virtual void F2KeyAction(TWinControl* control);
  virtual void grReceiveKeyDown(QObject* sender, int& key, TShiftState shift);
  virtual void grReceiveShowHintCell(QObject* sender, int col, int row, QString& hint,
                                     bool& canShow);
  virtual void grReceiveEditButtonClick(QObject* sender);
  virtual void BitBtn1Click(QObject* sender);

 private:
  void CreateComponents();
  void SetUpTypeList();
  void SetUpCellEditors();
  void TranslateTitles();
  // The portal request for the option form's user and company.
  QString PortalRequest() const;
  void PickSystemUser(int row);
  void PickFromPortal(int row);
  void FillPickedRow(int row, const QString& code, const QString& name);

  TfrmBaseOpt* optionForm_;
  QString portalStarted_;
  QString portalServiceUrl_;
  QString recipients_;
};

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
