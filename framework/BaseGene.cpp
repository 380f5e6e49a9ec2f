/*
 * Builds and runs the generic job form: the constructor lays out a condition-scheme pane, two
 * option pages, an OK/Cancel bar and the server connection components, and then hooks the form's
 * key, close and destroy events. Initialisation comes from outside, either through SetModulePath
 * for a stand-alone run or through InitWithParams. It resets state, connects to the host's
 * automation object, derives the module code and opens the application server connection, posting
 * WM_CLOSE on each failure. ApplyExternalParameters can then fill option controls by name and
 * press OK itself. Keyboard handlers use Enter, Ctrl+Tab and F2 to move between controls, pages
 * and lookups, and FormDestroy releases the host objects and the connection.
 */
#include "framework/BaseGene.h"

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "framework/FormParts.h"
#include "framework/PanelAccess.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/Locale.h"
#include "platform/System.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QDateTime>
#include <QDir>

namespace qm {

namespace {

// An item of the menu owned by the form, as designed items are: the form's text conversion
// and its language packages reach it.
TMenuItem* AddMenuItem(TComponent* form, TMenu* menu, const char* name, const char* caption) {
  auto* item = new TMenuItem(form);
  item->SetName(QLatin1String(name));
  item->SetCaption(QString::fromUtf8(caption));
  menu->Items()->Add(item);
  return item;
}

// Characters 4 to 6 of a name; for example "frmABCR01" gives "ABC". A name shorter than four
// characters gives an empty string.
QString Letters4To6(const QString& name) { return name.mid(3, 3); }

// The style's standard icon as an image `size` pixels square, centred on transparency. The
// images are kept for the style they were drawn with, so that every form does not read and
// decode the icons' picture files again.
QImage StandardImage(QStyle::StandardPixmap which, int size) {
  struct Drawn {
    QPointer<QStyle> style;  // null once that style is gone
    qreal ratio = 0;
    QHash<QPair<int, int>, QImage> images;
  };
  static Drawn drawn;
  QStyle* style = QApplication::style();
  const qreal ratio = qApp->devicePixelRatio();
  // A null QPointer never equals the current style, so a destroyed style also empties the cache. A
  // change of device pixel ratio empties it as well, because the icons would be drawn at a
  // different sharpness.
  if (drawn.style != style || drawn.ratio != ratio) {
    drawn.images.clear();
    drawn.style = style;
    drawn.ratio = ratio;
  }
  const QPair<int, int> key(static_cast<int>(which), size);
  if (const auto kept = drawn.images.constFind(key); kept != drawn.images.cend()) return *kept;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPixmap pixmap = QApplication::style()->standardIcon(which).pixmap(size, size);
  // With a ratio of 1 the pixmap is drawn at its pixel size instead of being scaled down by the
  // screen ratio. A smaller pixmap is centred: a 16-pixel icon in a 24-pixel image is drawn at
  // offset 4.
  pixmap.setDevicePixelRatio(1);
  QPainter painter(&image);
  painter.drawPixmap((size - pixmap.width()) / 2, (size - pixmap.height()) / 2, pixmap);
  painter.end();
  drawn.images.insert(key, image);
  return image;
}

}  // namespace

// ------------------------------------------------------------------------------- creation

TfrmBaseGene::TfrmBaseGene(TComponent* owner) : TQMForm(owner) {
  SetName(QStringLiteral("frmBaseGene"));
  SetBounds(0, 0, 550, 300);
  // SystemSettings must exist before the components are created.
  SystemSettings = new TStrings(this);
  CreateComponents();
  SetOnKeyDown(TKeyEvent::Of(this, &TfrmBaseGene::FormKeyDown));
  SetOnKeyPress(TKeyPressEvent::Of(this, &TfrmBaseGene::FormKeyPress));
  SetOnClose(TCloseEvent::Of(this, &TfrmBaseGene::FormClose));
  SetOnDestroy(TNotifyEvent::Of(this, &TfrmBaseGene::FormDestroy));
}

TfrmBaseGene::~TfrmBaseGene() = default;

// Only once the most derived constructor has run does the form own its descendants' lookup
// buttons too.
void TfrmBaseGene::AfterConstruction() {
  for (TComponent* c : OwnedComponents())
    if (auto* button = qobject_cast<TF2Button*>(c->Object())) button->SetFlat(true);
  TQMForm::AfterConstruction();
}

void TfrmBaseGene::CreateComponents() {
  // Creation order decides how the aligned panels divide the form: the bottom button bar first,
  // then the left condition pane and its splitter, and last the page control filling the rest.
  Panel1 = MakePart<TPanel>(this, this, "Panel1");
  Panel1->SetHeight(43);
  Panel1->SetAlign(alBottom);
  CreateButtons();
  pnlCondition = MakePart<TPanel>(this, this, "pnlCondition");
  pnlCondition->SetWidth(151);
  pnlCondition->SetAlign(alLeft);
  pnlCondition->SetBevelOuter(bvNone);
  Splitter1 = MakePart<TSplitter>(this, this, "Splitter1");
  // The splitter's left edge equals pnlCondition's width of 151, so it sits directly right of the
  // pane.
  Splitter1->SetLeft(151);
  Splitter1->SetAlign(alLeft);
  CreateSchemePane();
  CreatePages();
  MainMidas = MakePart<TSocketConnection>(this, "MainMidas");
  MainMidas->SetAddress(QStringLiteral("127.0.0.1"));
  MainMidas->SetPort(211);
  MainMidas->SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
  ObjBroker = MakePart<TSimpleObjectBroker>(this, "ObjBroker");
  ClientDataSet1 = MakePart<TClientDataSet>(this, "ClientDataSet1");
  ClientDataSet1->SetProviderName(QStringLiteral("pvdConSave"));
  // The dataset reads through MainMidas, so it works only once OpenConnection has connected that
  // component.
  ClientDataSet1->SetRemoteServer(MainMidas);
  ClientDataSet1->SetIndexFieldNames(QStringLiteral("NCONDITION;CREATOR;PROGRAMME"));
  for (const char* field : {"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE"})
    ClientDataSet1->AddField(QLatin1String(field), TFieldType::ftString);
  for (const char* field : {"SCONDITION", "VCONDITION"})
    ClientDataSet1->AddField(QLatin1String(field), TFieldType::ftMemo);
}

void TfrmBaseGene::ConvertDataSetTexts() {
  for (TComponent* c : OwnedComponents()) {
    auto* dataSet = qobject_cast<TClientDataSet*>(c->Object());
    if (!dataSet) continue;
    // DisableControls and EnableControls bracket the label and handler changes of each dataset.
    dataSet->DisableControls();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      TField* field = dataSet->Fields(i);
      // Every field gets a converted display label. Only string and memo fields without their own
      // text handlers get the converting handlers, so a field's existing OnGetText or OnSetText is
      // never replaced.
      field->SetDisplayLabel(VarToStr(QmConverter->ConvertToUI(field->DisplayLabel())));
      const bool text = field->DataType() == TFieldType::ftString ||
                        field->DataType() == TFieldType::ftMemo;
      if (!text || field->OnGetText.Assigned() || field->OnSetText.Assigned()) continue;
      // Values are converted from the database form to the UI form for display, and back when
      // entered. The lambdas capture the form, so they rely on it outliving its datasets, which it
      // owns.
      field->OnGetText = TFieldGetTextEvent::Of([this](TField*, QString& value, bool) {
        value = VarToStr(QmConverter->ConvertDBToUI(value));
      });
      field->OnSetText = TFieldSetTextEvent::Of([this](TField* f, const QString& value) {
        f->SetValue(QmConverter->ConvertUIToDB(value));
      });
    }
    dataSet->EnableControls();
  }
}

void TfrmBaseGene::CreateButtons() {
  btnOk = MakePart<TBitBtn>(this, Panel1, "btnOk");
  btnOk->SetCaption(QStringLiteral("确定"));
  btnOk->SetHint(QStringLiteral("确定"));
  btnOk->SetBounds(300, 9, 80, 26);
  btnOk->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::btnOkClick));
  btnCancel = MakePart<TBitBtn>(this, Panel1, "btnCancel");
  btnCancel->SetCaption(QStringLiteral("取消"));
  btnCancel->SetHint(QStringLiteral("取消"));
  btnCancel->SetBounds(400, 9, 80, 26);
  btnCancel->SetCancel(true);
  // Cancel closes the form both through its click handler and through its modal result.
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::btnCancelClick));
}

void TfrmBaseGene::CreateSchemePane() {
  ImageList1 = MakePart<TImageList>(this, "ImageList1");
  ImageList1->SetWidth(18);
  ImageList1->SetHeight(18);
  ImageList2 = MakePart<TImageList>(this, "ImageList2");
  ImageList2->SetWidth(24);
  ImageList2->SetHeight(24);
  // Image 0 of both lists is a scheme; the small list then holds the tool buttons' images.
  ImageList2->Add(StandardImage(QStyle::SP_FileIcon, 24));
  // The images go in at indexes 0 to 4 in this order. Indexes 1 to 4 are the image numbers given
  // to the four tool buttons below.
  for (QStyle::StandardPixmap image : {QStyle::SP_FileIcon, QStyle::SP_DialogSaveButton,
                                       QStyle::SP_DialogOpenButton, QStyle::SP_TrashIcon,
                                       QStyle::SP_FileDialogListView})
    ImageList1->Add(StandardImage(image, 18));
  lblCondition = MakePart<TLabel>(this, pnlCondition, "lblCondition");
  lblCondition->SetCaption(QStringLiteral(" 条件方案"));
  lblCondition->SetAlign(alTop);
  ToolBar1 = MakePart<TToolBar>(this, pnlCondition, "ToolBar1");
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetImages(ImageList1);
  const auto tool = [this](const char* name, const char* caption, const char* hint, int image) {
    TToolButton* button = MakePart<TToolButton>(this, ToolBar1, name);
    button->SetCaption(QString::fromUtf8(caption));
    button->SetHint(QString::fromUtf8(hint));
    button->SetImageIndex(image);
    return button;
  };
  btnInsert = tool("btnInsert", "保存(&S)", "保存", 1);
  btnOpen = tool("btnOpen", "开启(&O)", "开启", 2);
  btnDelete = tool("btnDelete", "删除(&D)", "删除", 3);
  ToolButton1 = tool("ToolButton1", "ViewIcon", "", 4);
  ToolButton1->SetStyle(tbsDropDown);
  lstCondition = MakePart<TListView>(this, pnlCondition, "lstCondition");
  lstCondition->SetAlign(alClient);
  lstCondition->SetSortType(stText);
  lstCondition->SetLargeImages(ImageList2);
  lstCondition->SetSmallImages(ImageList1);
  muOperation = MakePart<TPopupMenu>(this, "muOperation");
  N2 = AddMenuItem(this, muOperation, "N2", "开启(&O)");
  N3 = AddMenuItem(this, muOperation, "N3", "删除(&D)");
  lstCondition->SetPopupMenu(muOperation);
  mnList = MakePart<TPopupMenu>(this, "mnList");
  // Each pair is an item name and its caption. The items pointer array below lists the receiving
  // members in the same order, so the two arrays must stay aligned.
  const char* views[][2] = {{"N7", "大型图标(&G)"}, {"N8", "小型图标(&M)"},
                            {"N9", "清单(&L)"}, {"N10", "详细信息(&D)"}};
  TMenuItem** items[] = {&N7, &N8, &N9, &N10};
  for (int i = 0; i < 4; ++i) {
    *items[i] = AddMenuItem(this, mnList, views[i][0], views[i][1]);
    (*items[i])->SetRadioItem(true);
  }
  // Large icons is the view checked at start; as radio items, the four are meant to be checked one
  // at a time.
  N7->SetChecked(true);
  ToolButton1->SetDropdownMenu(mnList);
  WireSchemePane();
}

void TfrmBaseGene::WireSchemePane() {
  // The tool button and its popup-menu item share one handler, so opening or deleting a scheme
  // acts the same from either place.
  const TNotifyEvent open = TNotifyEvent::Of(this, &TfrmBaseGene::btnOpenClick);
  const TNotifyEvent remove = TNotifyEvent::Of(this, &TfrmBaseGene::btnDeleteClick);
  btnOpen->SetOnClick(open);
  N2->SetOnClick(open);
  btnDelete->SetOnClick(remove);
  N3->SetOnClick(remove);
  btnInsert->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::btnInsertClick));
  ToolButton1->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::ToolButton1Click));
  N7->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::ViewIconExecute));
  N8->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::ViewSmallIconExecute));
  N9->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::ViewListExecute));
  N10->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseGene::ViewReportExecute));
}

void TfrmBaseGene::CreatePages() {
  pgOption = MakePart<TExtPageControl>(this, this, "pgOption");
  pgOption->SetAlign(alClient);
  pgOption->SetHint(QStringLiteral("请输入选项条件"));
  tsOption1 = MakePart<TTabSheet>(this, pgOption, "tsOption1");
  tsOption1->SetCaption(QStringLiteral("基本选项"));
  tsOption2 = MakePart<TTabSheet>(this, pgOption, "tsOption2");
  tsOption2->SetCaption(QStringLiteral("系统选项"));
  tsOption2->SetOnShow(TNotifyEvent::Of(this, &TfrmBaseGene::tsOption2Show));
  edPrintDate = MakePart<TMaskEdit>(this, tsOption2, "edPrintDate");
  edPrintDate->SetHint(QStringLiteral("[F2]日期快手"));
  lblToday = MakePart<TDBLabel>(this, tsOption2, "lblToday");
  lblToday->SetCaption(QStringLiteral("制表日期"));
  // The label's accelerator moves focus to the print-date edit, and the F2 button works on that
  // same edit.
  lblToday->SetFocusControl(edPrintDate);
  btnPrintDate = MakePart<TF2Button>(this, tsOption2, "btnPrintDate");
  btnPrintDate->SetHint(QStringLiteral("日期快手"));
  btnPrintDate->SetGlyphIndex(9);
  btnPrintDate->SetF2Control(edPrintDate);
  pgOption->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseGene::pgOptionChange));
  pgOption->SetOnChanging(TTabChangingEvent::Of(this, &TfrmBaseGene::pgOptionChanging));
}

void TfrmBaseGene::FormCreate(QObject* sender) {
  TQMForm::FormCreate(sender);
  // Under client code page 950 the date separator is taken from the locale instead of the
  // inherited format.
  if (ClientCodePage() == QLatin1String("950")) Formats().DateSeparator = LocaleDateSeparator();
  KeepHintsVisible();
  ProgramVersion = QStringLiteral("870401-0.00.00");
  CompanyID.clear();
  ModuleCode.clear();
  ProgramTitle.clear();
  ClearOptionLists();
  // These three handlers are stored once and exposed read-only through the OnDateFieldEnter,
  // OnDateFieldExit and OnRequiredExit properties, for use on date and required controls.
  onDateFieldEnter_ = TNotifyEvent::Of(this, &TfrmBaseGene::DateFieldEnter);
  onDateFieldExit_ = TNotifyEvent::Of(this, &TfrmBaseGene::DateFieldExit);
  onRequiredExit_ = TNotifyEvent::Of(this, &TfrmBaseGene::RequiredExit);
  Handled = false;
  SystemPageBuilt = false;
  LastFocused = this;
  PageChanging = false;
  ParameterMode = true;
  // Runs after ClearOptionLists and the handler setup, so every dataset the form owns by now gets
  // its converted labels and handlers.
  ConvertDataSetTexts();
  CreateDateRuleList();
  // The input method names were cleared by TQMForm::FormCreate, and nothing since made a
  // component.
}

// Hints stay up for 500 seconds; the toolkit has no application-wide hide pause, so every
// widget of the form carries it.
void TfrmBaseGene::KeepHintsVisible() {
  constexpr int kHintHidePause = 500000;
  // Only the form and the widgets that exist at this moment get the 500-second pause; widgets
  // created later keep their default.
  setToolTipDuration(kHintHidePause);
  for (QWidget* widget : findChildren<QWidget*>()) widget->setToolTipDuration(kHintHidePause);
}

// ------------------------------------------------------------------------- module and params

QString TfrmBaseGene::ModuleCodeOf(const QString& fileName, bool standAlone) {
  // Example: "abcR01X.dll" has n = 11 and e = 4, so it keeps 11 - 4 - 1 = 6 characters and gives
  // "ABCR01". The stand-alone "abcR01XE.exe" keeps 12 - 4 - 2 = 6. A name without a dot has e = 0.
  // At least six characters are kept, or the whole name when it is shorter.
  const QString name = QFileInfo(fileName).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const int e = dot < 0 ? 0 : static_cast<int>(name.size()) - dot;
  const int n = static_cast<int>(name.size());
  return name.left(std::max(6, n - e - (standAlone ? 2 : 1))).toUpper();
}

void TfrmBaseGene::SetModulePath(const QString& path) {
  ModulePath = path;
  const QString suffix = QFileInfo(path).suffix();
  // A .so or .dll path means the form runs inside a host, which initialises it later. Any other
  // suffix counts as a stand-alone program, which initialises itself at once with fixed
  // parameters.
  if (suffix.compare(QLatin1String("so"), Qt::CaseInsensitive) == 0 ||
      suffix.compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0)
    return;
  standAlone_ = true;
  InitWithParams(VarArrayOf({"796", "DIZevi60", "DIZevi60"}));
}

bool TfrmBaseGene::InitWithParams(const Variant& params) {
  // A form that already has a company is not initialised again and returns false. CompanyID is set
  // before ConnectHost, so a call after a failed attempt is also refused.
  if (!CompanyID.isEmpty()) return false;
  try {
    ResetForInit();
    // Creation parameters that are no array, or lack the user, company or database, raise
    // like any other fault of the initialisation.
    const int high = params.Bound(1).High;
    // Element 3, when present, is the host window; moving or resizing this form repaints that
    // window. Without element 4 the error is shown and a close is posted, but initialisation still
    // runs on.
    HostWindow = high >= 3 ? static_cast<WId>(params[3].ToInt()) : 0;
    if (high > 3) {
      HostValue = params[4];
    } else {
      ShowMessageCode(QStringLiteral("E;000038"));
      PostMessage(this, WM_CLOSE);
    }
    SetVisible(false);
    UserID = VarToStr(params[0]);
    CompanyID = VarToStr(params[1]);
    DbName = VarToStr(params[2]);
    ConnectHost();
    // The module check compares characters 4 to 6 of the form's name with the first three of the
    // module code, ignoring case. "frmABCxxx" fits module "ABCR01". A mismatch posts a close but
    // still returns true.
    if (Letters4To6(Name()).compare(ModuleCode.left(3), Qt::CaseInsensitive) != 0) {
      ShowMessageCode(QStringLiteral("E;000036"));
      PostMessage(this, WM_CLOSE);
      return true;
    }
    return OpenConnection();
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    return false;
  }
}

// Step 2 of the initialisation: fresh lists, no host sub-objects, nothing recorded.
void TfrmBaseGene::ResetForInit() {
  SystemSettings->Clear();
  PageEndControls.clear();
  ClearMemories();
  LookupObject = Variant();
  ValidatorObject = Variant();
  CounterObject = Variant();
  // One option belongs to the framework itself; SetModuleOptionCount adds it to a module's own
  // count.
  FrameworkOptionCount = 1;
  MessageCodes.clear();
  MessageTexts.clear();
  edPrintDate->Clear();
  LastExternalParameters = Variant::Null();
  ByNameFlag = true;
  AutoRun = false;
}

// Step 8: connection settings, then the application server.
bool TfrmBaseGene::OpenConnection() {
  // The connection is closed first so that ConfigureConnection and the AfterConnectionSetup hook
  // change settings on a closed socket. An empty server name counts as a failure, just like a
  // refused connection.
  MainMidas->Close();
  bool connected = false;
  if (ConfigureConnection()) {
    AfterConnectionSetup(MainMidas);
    connected = !MainMidas->ServerName().isEmpty() && ConnectAppServer();
  }
  if (connected) return true;
  ShowMessageCode(QStringLiteral("E;000006"));
  PostMessage(this, WM_CLOSE);
  return false;
}

void TfrmBaseGene::ConnectHost() {
  RememberColors();
  CreateServerObjects();
  try {
    // A host object that has no ProductID, or any failing call, leaves the default of 3.
    ProductID = OleGet(HostObject, QStringLiteral("ProductID")).ToInt();
  } catch (const std::exception&) {
    ProductID = 3;
  }
  // DefineModule runs after the host objects exist and before the lookup object, which can then
  // use ModuleCode and ServerObjectFlags.
  DefineModule();
  CreateLookupObject();
}

void TfrmBaseGene::DefineModule() {
  SetDateControls(QStringLiteral("edPrintDate"));
  ProgramType = QStringLiteral("R");
  EnvCount = 9;
  ServerObjectFlags = 0;
  // ModulePath must already be set; otherwise the module code comes from an empty name.
  ModuleCode = ModuleCodeOf(ModulePath, standAlone_);
  // For example, module "ABCR01" uses the server class "ABCR01S.Class1".
  ServerClassName = ModuleCode + QStringLiteral("S.Class1");
  bool wantLog = false;
  ProgramTitle = ReadProgramEntry(ModuleCode, wantLog);
  ProgramName = ProgramTitle;
  SetWantLog(wantLog);
  SetModuleOptionCount(0);
}

void TfrmBaseGene::SetModuleOptionCount(int count) {
  // The framework count is added only while OptionCount has not yet gone past it. After
  // ResetForInit, DefineModule's call with 0 gives 1, and a module's later call with 5 gives 6. A
  // further call with 3 then gives 3, because 6 is already past 1.
  OptionCount = OptionCount <= FrameworkOptionCount ? count + FrameworkOptionCount : count;
}

void TfrmBaseGene::SetProgramCaption(const QString& name) {
  ProgramName = name;
  if (standAlone_)
    ProgramName += LanguageText(QStringLiteral("TfrmBaseGene"), QStringLiteral("sExeVer"), true,
                                QStringLiteral("[您现在运行的是Exe版本!]"));
  // The caption reads "name[company]", the same form FormShow uses.
  SetCaption(ProgramName + QLatin1Char('[') + CompanyName + QLatin1Char(']'));
}

void TfrmBaseGene::ApplyExternalParameters(const Variant& payload) {
  LastExternalParameters = payload;
  if (!payload.IsArray() || payload.CellCount() == 0) return;
  const Variant mode = payload.Cell(0);
  // Modes 0 and 1 set ParameterMode. Mode 0 applies the values but never presses OK, while any
  // other mode presses OK once the values are valid.
  ParameterMode = VarEquals(mode, 0) || VarEquals(mode, 1);
  AutoRun = false;
  const Variant inner = payload.CellCount() > 1 ? payload.Cell(1) : Variant();
  if (inner.IsArray()) {
    // An inner array without its two elements raises: the caller reports the failure.
    ByNameFlag = inner[0].ToBool();
    const Variant values = inner[1];
    if (values.IsArray()) {
      // By-name values go through ApplyNamedParameters. Positional values go through
      // ApplyParamValues, which returns false here, so positional values never start an automatic
      // run unless a descendant overrides it.
      const bool valid = ByNameFlag ? ApplyNamedParameters(values) : ApplyParamValues(values);
      AutoRun = valid && !VarEquals(mode, 0);
    }
  }
  // The form's texts are converted once, before OK may be pressed, so an automatic run works on
  // converted captions.
  if (!Converted()) {
    ConvertFormTexts();
    if (ClientCodePage() == QLatin1String("950"))
      SetProgramCaption(QmConverter->GBToBIG5Text(ProgramName));
  }
  if (AutoRun) btnOk->Click();
}

// Checks the named controls, then gives each its passed setting; a setting that cannot be
// applied refuses the whole set with "W;000015" naming the control, so OK is never pressed
// with unapplied values.
bool TfrmBaseGene::ApplyNamedParameters(const Variant& values) {
  if (!CheckParameterControls(values)) return false;
  const Variant names = values.Cell(0);
  const Variant settings = values.Cell(1);
  for (int i = 0; i < names.CellCount(); ++i) {
    // CheckParameterControls has already proved that each name resolves to a component. A name
    // without a matching setting gets an empty Variant.
    TComponent* c = FindComponent(VarToStr(names.Cell(i).Cell(1)));
    const Variant setting = i < settings.CellCount() ? settings.Cell(i) : Variant();
    if (!ApplyParameterSetting(c->Object(), setting)) {
      ShowMessageCode(QStringLiteral("W;000015;") + c->Name());
      return false;
    }
  }
  return true;
}

bool TfrmBaseGene::CheckParameterControls(const Variant& values) {
  bool valid = values.IsArray() && values.CellCount() >= 2 && values.Cell(0).IsArray() &&
               values.Cell(1).IsArray();
  // The check stops at the first bad entry and shows its message only once for the whole set. An
  // entry needs to be an array of at least two elements, its element 1 must name a component of
  // the form, and that component must be of a kind ApplyParameterSetting can fill.
  for (int i = 0; valid && i < values.Cell(0).CellCount(); ++i) {
    const Variant entry = values.Cell(0).Cell(i);
    TComponent* c = entry.IsArray() && entry.CellCount() >= 2
                        ? FindComponent(VarToStr(entry.Cell(1)))
                        : nullptr;
    QObject* o = c ? c->Object() : nullptr;
    valid = o && (IsSelectPanel(o) || qm::InheritsFrom(o, "TCustomComboBox") ||
                  HasPublishedProp(o, QStringLiteral("ItemIndex")) ||
                  HasPublishedProp(o, QStringLiteral("Checked")) ||
                  HasPublishedProp(o, QStringLiteral("Text")) ||
                  HasPublishedProp(o, QStringLiteral("Lines")));
  }
  if (!valid) ShowMessageCode(QStringLiteral("W;000014"));
  return valid;
}

bool TfrmBaseGene::ApplyParameterSetting(QObject* control, const Variant& setting) {
  try {
    const QString text = VarToStr(setting);
    // The order decides which property wins on a control that has several: combo box, selection
    // panel, Checked, Text, Lines, and last ItemIndex. Any exception, for example a setting that
    // cannot be converted, makes the result false.
    if (auto* combo = qobject_cast<TCustomComboBox*>(control)) return SelectComboItem(combo, text);
    if (IsSelectPanel(control))
      return ApplySavedValues(control->objectName() + QStringLiteral(".Style"), text + "\r\n");
    if (HasPublishedProp(control, QStringLiteral("Checked"))) {
      SetOrdPropByName(control, QStringLiteral("Checked"), setting.ToBool() ? 1 : 0);
    } else if (HasPublishedProp(control, QStringLiteral("Text"))) {
      SetStrPropByName(control, QStringLiteral("Text"), text);
    } else if (auto* lines = qobject_cast<TStrings*>(
                   GetObjectPropByName(control, QStringLiteral("Lines")))) {
      lines->SetText(text);
    } else {
      SetOrdPropByName(control, QStringLiteral("ItemIndex"), setting.ToInt());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A combo box item chosen by its text, or by its code (the part before the dot).
bool TfrmBaseGene::SelectComboItem(TCustomComboBox* combo, const QString& value) {
  const TStrings* items = combo->Items();
  // The first pass matches whole item texts and the second only the part before the first dot,
  // both trimmed. With item "01.Cash", the value "01" fails the first pass and selects the item in
  // the second. An item without a dot is compared whole in both passes.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < items->Count(); ++i) {
      const QString item = items->Strings(i);
      const QString candidate = pass == 0 ? item : item.section(QLatin1Char('.'), 0, 0);
      if (candidate.trimmed() == value.trimmed()) {
        combo->SetItemIndex(i);
        return true;
      }
    }
  }
  return false;
}

bool TfrmBaseGene::ApplyParamValues(const Variant&) { return false; }

// --------------------------------------------------------------------------------- showing

void TfrmBaseGene::FormShow(QObject* sender) {
  TQMForm::FormShow(sender);
  SetCaption(ProgramName + QLatin1Char('[') + CompanyName + QLatin1Char(']'));
  if (pgOption->PageCount() > 0) pgOption->SetActivePageIndex(0);
  // The change handler is called directly so that the first control of page 0 gets focus.
  pgOptionChange(pgOption);
  ConvertFormTexts();
  SetUpSchemeColumns();
  try {
    // A failure to load the scheme list is recorded, and the form is still shown.
    LoadSchemeList();
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

void TfrmBaseGene::pgOptionChange(QObject*) { FocusFirstControl(); }

void TfrmBaseGene::FocusFirstControl() {
  TTabSheet* page = pgOption->ActivePage();
  if (!page) return;
  for (TWinControl* control : page->TabList()) {
    // Only the first enabled control in tab order is considered. If it cannot take focus, focus
    // stays where it is and later controls are not tried.
    if (!control->Enabled()) continue;
    TWinControl* target = FocusTargetOf(control);
    if (target && target->CanFocus()) target->SetFocus();
    return;
  }
}

// A selection panel is not focused itself but its begin edit or its list.
TWinControl* TfrmBaseGene::FocusTargetOf(TWinControl* control) const {
  if (!IsSelectPanel(control)) return control;
  // A panel that takes a range is focused on its begin edit, any other panel on its list. The
  // panel itself is used when that part is missing.
  TWinControl* part = PanelPart(control, PanelTakesRange(control) ? "edBegin" : "ListBox");
  return part ? part : control;
}

void TfrmBaseGene::pgOptionChanging(QObject*, bool& allowChange) {
  allowChange = RunExitCheck();
}

bool TfrmBaseGene::RunExitCheck() {
  // PageChanging tells the exit handlers that a page change, not a focus move, called them.
  // Handled starts false, and a handler that refuses sets it to true, which cancels the change.
  PageChanging = true;
  Handled = false;
  TWinControl* active = ActiveControl();
  // Focus inside a selection panel is checked through the panel's own OnExit handler.
  if (active && active->Parent() && IsSelectPanel(active->Parent()))
    active = active->Parent();
  if (active) {
    const TMethod exit = GetMethodPropByName(active, QStringLiteral("OnExit"));
    if (auto handler = TNotifyEvent::FromMethod(exit)) (*handler)(active);
  }
  PageChanging = false;
  return !Handled;
}

void TfrmBaseGene::tsOption2Show(QObject*) {
  if (!SystemPageBuilt) BuildSystemPage();
}

void TfrmBaseGene::BuildSystemPage() {
  // The flag is set first, so the page is laid out only once, on its first showing. The form is
  // enlarged to at least 315 by 110.
  SystemPageBuilt = true;
  tsOption2->SetParentFont(true);
  tsOption2->Font()->SetSize(9);
  if (Height() < 110) SetHeight(110);
  if (Width() < 315) SetWidth(315);
  lblToday->SetLeft(8);
  lblToday->SetTop(12);
  lblToday->AdjustBounds();
  edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
  btnPrintDate->Realign();
}

// -------------------------------------------------------------------------------- keyboard

void TfrmBaseGene::FormKeyDown(QObject*, int& key, TShiftState shift) {
  const bool ctrl = shift.testFlag(ssCtrl);
  // Escape closes the form whatever modifiers are held, while F1 and F2 act only without
  // modifiers. Backtab and Shift+Tab are tested before plain Tab, so Ctrl+Shift+Tab goes to the
  // previous page. Setting key to 0 keeps page-switch keys from reaching the focused control.
  if (key == Qt::Key_Escape) {
    Close();
  } else if (key == Qt::Key_F1 && shift == TShiftState()) {
    ShowHelp();
  } else if (key == Qt::Key_F2 && shift == TShiftState()) {
    F2KeyAction(key, ActiveControl());
  } else if (key == Qt::Key_V && ctrl && shift.testFlag(ssAlt)) {
    ShowModuleFileProperties();
  } else if (ctrl && (key == Qt::Key_Backtab || key == Qt::Key_PageUp ||
                      (key == Qt::Key_Tab && shift.testFlag(ssShift)))) {
    SelectPage(false);
    key = 0;
  } else if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_PageDown)) {
    SelectPage(true);
    key = 0;
  }
}

void TfrmBaseGene::SelectPage(bool forward) { pgOption->SelectNextPage(forward); }

void TfrmBaseGene::FormKeyPress(QObject*, QChar& key) {
  if (key != QLatin1Char('\r')) return;
  // Clearing the key stops a used Enter from reaching the control.
  if (HandleEnter(ActiveControl())) key = QChar();
}

// The Enter rules; true when the key was used.
bool TfrmBaseGene::HandleEnter(TWinControl* control) {
  if (!control) return false;
  if (auto* grid = qobject_cast<TStringGrid*>(control)) {
    MoveGridCell(grid);
    return true;
  }
  // In a memo, Enter stays with the memo while the caret is on its first two lines and moves on
  // from later lines.
  if (auto* memo = qobject_cast<TCustomMemo*>(control); memo && memo->CaretPos().y() < 2)
    return false;
  if (IsPageEndControl(control)) {
    // Enter on a page's last control opens the next page, unless the current page is already the
    // last visible one. Either way the key counts as used.
    if (pgOption->ActivePageIndex() < LastVisiblePageIndex()) SelectPage(true);
    return true;
  }
  SelectNext(control, true, true);
  return true;
}

int TfrmBaseGene::LastVisiblePageIndex() const {
  // Pages with hidden tabs are skipped; the result is -1 when no tab is visible.
  for (int i = pgOption->PageCount() - 1; i >= 0; --i)
    if (pgOption->Pages(i)->TabVisible()) return i;
  return -1;
}

// One column right; from the last column to the first non-fixed column of the next row,
// appending a row after the last.
void TfrmBaseGene::MoveGridCell(TStringGrid* grid) {
  if (grid->Col() < grid->ColCount() - 1) {
    grid->SetCol(grid->Col() + 1);
    return;
  }
  // Example: with 4 columns, 1 of them fixed, Enter in column 3 of the last row adds a row, moves
  // down and selects column 1.
  if (grid->Row() == grid->RowCount() - 1) grid->SetRowCount(grid->RowCount() + 1);
  grid->SetRow(grid->Row() + 1);
  grid->SetCol(grid->FixedCols());
}

bool TfrmBaseGene::IsPageEndControl(TControl* control) const {
  // The walk goes up only while the parent is a selection panel or radio group, so a control
  // deeper inside an ordinary container never matches through that container.
  for (TControl* c = control; c; c = c->Parent()) {
    for (const QPointer<TControl>& end : PageEndControls)
      if (end == c) return true;
    // A part of a selection panel or a button of a radio group counts through its owner.
    if (!(c->Parent() && (IsSelectPanel(c->Parent()) ||
                          qm::InheritsFrom(c->Parent(), "TCustomRadioGroup"))))
      break;
  }
  return false;
}

void TfrmBaseGene::F2KeyAction(int, TWinControl* control) {
  if (!control) return;
  // The key code is not used. Focus always moves to the control, but only the print-date edit
  // opens a window here, and its text is replaced by the window's result.
  if (control->CanFocus()) control->SetFocus();
  if (control == edPrintDate) edPrintDate->SetText(ShowDateWindow(edPrintDate->GetText()));
}

// The help topic: prefix, kind digit, the last two characters of the module code, "0000".
void TfrmBaseGene::ShowHelp() {
  if (ModuleCode.size() < 4) return;
  // Example: "ABCR01" has R as its fourth character, giving prefix 1, digit 2 and topic
  // "12010000". "ABCMB1" has M as its fourth character, giving prefix 8, with B read from the
  // fifth for digit 3: "83B10000". Any other kind, or a code that is too short, shows no help.
  QChar kind = ModuleCode[3].toUpper();
  QString prefix = QStringLiteral("1");
  if (kind == QLatin1Char('A') || kind == QLatin1Char('M')) {
    prefix = kind == QLatin1Char('A') ? QStringLiteral("6") : QStringLiteral("8");
    if (ModuleCode.size() < 5) return;
    kind = ModuleCode[4].toUpper();
  }
  const QString digit = kind == QLatin1Char('B')   ? QStringLiteral("3")
                        : kind == QLatin1Char('R') ? QStringLiteral("2")
                                                   : QString();
  if (digit.isEmpty()) return;
  const QString topic = prefix + digit + ModuleCode.right(2) + QStringLiteral("0000");
  try {
    // The host receives the first three letters of the module code and the topic; a failing call
    // is only recorded.
    OleCall(HostObject, QStringLiteral("CallHelp"), {VarArrayOf({ModuleCode.left(3), topic})});
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

void TfrmBaseGene::ShowModuleFileProperties() {
  const QFileInfo info(ModulePath);
  const QString modified = info.lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
  const QString text = QStringLiteral("%1\r\n%2 bytes\r\n%3")
                           .arg(QDir::toNativeSeparators(info.absoluteFilePath()))
                           .arg(info.size())
                           .arg(modified);
  MessageDialogRequest request;
  request.Text = text;
  request.Type = mtInformation;
  request.Buttons = mbOK;
  request.Caption = info.fileName();
  Dialogs().ShowMessageDialog(request);
}

// ------------------------------------------------------------------------ window and closing

void TfrmBaseGene::moveEvent(QMoveEvent* event) {
  TQMForm::moveEvent(event);
  RepaintHostWindow();
}

void TfrmBaseGene::resizeEvent(QResizeEvent* event) {
  TQMForm::resizeEvent(event);
  RepaintHostWindow();
}

void TfrmBaseGene::RepaintHostWindow() {
  if (!HostWindow) return;
  // Only a host window that still resolves to a widget is repainted.
  if (QWidget* host = QWidget::find(HostWindow)) host->repaint();
}

void TfrmBaseGene::WndProc(TMessage& message) {
  if (message.Msg == WM_LOOKUP_REQUEST) {
    // The control travels as a pointer; it is used only while it is still one of the form's.
    const auto* posted = reinterpret_cast<const QObject*>(message.LParam);
    // The posted value is compared only as an address against the form's current children, so a
    // pointer that no longer matches is ignored without being dereferenced.
    for (TWinControl* control : findChildren<TWinControl*>())
      if (control == posted) return F2KeyAction(Qt::Key_F2, control);
    return;
  }
  TQMForm::WndProc(message);
}

// OK does nothing here; descendants override it to run the job, and ApplyExternalParameters
// presses it for automatic runs.
void TfrmBaseGene::btnOkClick(QObject*) {}

void TfrmBaseGene::btnCancelClick(QObject*) { Close(); }

// Closing always frees the form.
void TfrmBaseGene::FormClose(QObject*, TCloseAction& action) { action = caFree; }

void TfrmBaseGene::FormDestroy(QObject*) {
  // The automation sub-objects are released before AppServer and HostObject. The socket is closed
  // only when the form is not in LocalMode.
  ClearMemories();
  LookupObject = Variant();
  ValidatorObject = Variant();
  CounterObject = Variant();
  if (!LocalMode) MainMidas->Close();
  AppServer = Variant();
  HostObject = Variant();
}

}  // namespace qm
