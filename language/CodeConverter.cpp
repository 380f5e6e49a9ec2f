#include "language/CodeConverter.h"

#include "environment/CorvaneINI.h"
#include "platform/CodePages.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Tabs.h"

#include <QApplication>
#include <QToolTip>

#include <type_traits>

namespace qm {

namespace {

constexpr int kGbCodePage = 936;
constexpr int kBig5CodePage = 950;
constexpr char kChineseFontName[] = "SimSun";

bool IsTextDirection(int direction) { return direction == 1 || direction == 2; }

// The direction back: 1 and 2 swap, everything else stays.
int Reverse(int mode) { return mode == 1 ? 2 : mode == 2 ? 1 : mode; }

// The object a published property holds, when the property's type has the given name.
QObject* TypedObjectProp(QObject* object, const char* name, const char* typeName) {
  const auto info = GetPropInfo(object, QString::fromLatin1(name));
  if (!info || info->Kind() != TTypeKind::tkClass || !SameText(info->TypeName(), typeName))
    return nullptr;
  return info->Meta().read(object).value<QObject*>();
}

TStrings* StringsProp(QObject* object, const char* name) {
  return qobject_cast<TStrings*>(TypedObjectProp(object, name, "TStrings"));
}

bool IsTextKind(TTypeKind kind) {
  return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
         kind == TTypeKind::tkWString;
}

// A method the object's class declares invokable, found by its signature.
QMetaMethod InvokableMethod(const QObject* object, const char* signature) {
  const int index = object->metaObject()->indexOfMethod(signature);
  return index < 0 ? QMetaMethod() : object->metaObject()->method(index);
}

// Calls an invokable method of the object when its class declares one with that signature
// and result type R; false when there is none or the call fails.
template <class R, class... A>
bool Invoke(QObject* object, const char* signature, R* result, A... args) {
  const QMetaMethod method = InvokableMethod(object, signature);
  if (!method.isValid() || method.returnMetaType() != QMetaType::fromType<R>()) return false;
  if constexpr (std::is_void_v<R>) {
    return method.invoke(object, Qt::DirectConnection,
                         QArgument<A>(QMetaType::fromType<A>().name(), args)...);
  } else {
    return method.invoke(object, Qt::DirectConnection,
                         QReturnArgument<R>(method.typeName(), *result),
                         QArgument<A>(QMetaType::fromType<A>().name(), args)...);
  }
}

}  // namespace

TCodeConverter::TCodeConverter(TComponent* owner) : TNonVisualComponent(owner) {
  LoadCodePages();
  if (UIConvertMode != 0) Translator = std::make_unique<TTranslator>();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::LoadCodePages() {
  const std::unique_ptr<TCorvaneIni> ini = CreateCorvaneIni(designType_);
  SystemCodePage = ini->SystemCodePage;
  UICodePage = ini->UICodePage;
  DBCodePage = ini->DBCodePage;
  UIConvertMode = ini->UIConvertMode;
  DBConvertMode = ini->DBConvertMode;
}

// ------------------------------------------------------------------------------------ values

Variant TCodeConverter::ConvertValue(int direction, const Variant& value) {
  if (direction == 0 || !Translator || value.IsEmpty() || value.IsNull()) return value;
  if (value.IsArray()) return ConvertArray(direction, value);
  if (!IsTextDirection(direction)) return value;
  return ConvertCell(direction, value);
}

Variant TCodeConverter::ConvertArray(int direction, const Variant& array) {
  Variant result = array;
  if (array.DimCount() == 1) {
    const ArrayBound bound = array.Bound(1);
    for (int i = bound.Low; i <= bound.High; ++i) {
      const Variant& cell = array[i];
      if (cell.IsArray())
        result[i] = ConvertArray(direction, cell);
      else if (IsTextDirection(direction))
        result[i] = ConvertCell(direction, cell);
    }
  } else if (array.DimCount() == 2) {
    const ArrayBound rows = array.Bound(1);
    const ArrayBound columns = array.Bound(2);
    for (int r = rows.Low; r <= rows.High; ++r)
      for (int c = columns.Low; c <= columns.High; ++c)
        result.At(r, c) = ConvertValue(direction, array.At(r, c));
  }
  return result;
}

// The cell's text converted: narrow bytes stay narrow, anything else becomes wide text (a
// number its decimal text, Null and Empty the empty text).
Variant TCodeConverter::ConvertCell(int direction, const Variant& cell) {
  if (cell.Type() == VarType::String)
    return Variant::Narrow(ConvertNarrow(direction, cell.NarrowBytes()));
  return Variant(ConvertText(direction, VarToStr(cell)));
}

QString TCodeConverter::ConvertText(int direction, const QString& text) {
  if (text.isEmpty() || !Translator || !IsTextDirection(direction)) return text;
  return ConvertWide(direction, text);
}

QString TCodeConverter::ConvertWide(int direction, const QString& text) {
  const int from = direction == 2 ? kGbCodePage : kBig5CodePage;
  const int to = direction == 2 ? kBig5CodePage : kGbCodePage;
  const auto convertBytes = [&](const std::string& bytes) {
    return CodePageToWide(ConvertNarrow(direction, bytes), to);
  };
  const auto convertRun = [&](const QString& run) {
    const std::optional<std::string> bytes = TryWideToCodePageExactly(run, from);
    return bytes ? convertBytes(*bytes) : run;
  };
  if (const std::optional<std::string> bytes = TryWideToCodePageExactly(text, from))
    return convertBytes(*bytes);
  // Characters the source code page lacks would come back as "?": convert the runs between
  // them and keep them as they are.
  QString result;
  QString run;
  for (const char32_t codePoint : text.toUcs4()) {
    const QString character = QString::fromUcs4(&codePoint, 1);
    if (TryWideToCodePageExactly(character, from)) {
      run += character;
      continue;
    }
    result += convertRun(run) + character;
    run.clear();
  }
  return run.isEmpty() ? result : result + convertRun(run);
}

std::string TCodeConverter::ConvertNarrow(int direction, std::string_view bytes) {
  if (bytes.empty() || !Translator) return std::string(bytes);
  return direction == 2 ? Translator->GBtoBIG5(bytes) : Translator->BIG5toGB(bytes);
}

Variant TCodeConverter::ConvertDBToUI(const Variant& value) {
  return ConvertValue(DBConvertMode, value);
}

Variant TCodeConverter::ConvertUIToDB(const Variant& value) {
  try {
    return ConvertValue(Reverse(DBConvertMode), value);
  } catch (...) {
    return value;
  }
}

Variant TCodeConverter::ConvertToUI(const Variant& value) {
  return ConvertValue(UIConvertMode, value);
}

#if QM_FRAMEWORK_GENERATION >= 2
Variant TCodeConverter::ConvertFromUI(const Variant& value) {
  try {
    return ConvertValue(Reverse(UIConvertMode), value);
  } catch (...) {
    return value;
  }
}
#endif

QString TCodeConverter::BIG5ToGBText(const QString& text) { return ConvertText(1, text); }

QString TCodeConverter::GBToBIG5Text(const QString& text) { return ConvertText(2, text); }

// ------------------------------------------------------------------------------------- fonts

std::optional<TCodeConverter::ChineseFont> TCodeConverter::ChineseFontFor(int mode) {
  const QString name = QString::fromLatin1(kChineseFontName);
  if (mode == 0 || mode == 1 || mode == 4) return ChineseFont{name, GB2312_CHARSET};
  if (mode == 2) return ChineseFont{name, CHINESEBIG5_CHARSET};
  return std::nullopt;
}

void TCodeConverter::SetChineseFont(int mode, TFont* font) {
  const auto chinese = ChineseFontFor(mode);
  if (!font || !chinese) return;
  font->SetName(chinese->Name);
  font->SetCharset(chinese->Charset);
}

// -------------------------------------------------------------------------------------- forms

namespace {

// The screen's fonts that have a counterpart here: the hint font and the menu font. (The icon
// font is the desktop's icon-title font, which no widget of ours uses.)
void SetScreenChineseFonts(int mode) {
  const auto chinese = TCodeConverter::ChineseFontFor(mode);
  if (!chinese) return;
  QFont hint = QToolTip::font();
  hint.setFamily(chinese->Name);
  QToolTip::setFont(hint);
  for (const char* menuClass : {"QMenu", "QMenuBar"}) {
    QFont menu = QApplication::font(menuClass);
    menu.setFamily(chinese->Name);
    QApplication::setFont(menu, menuClass);
  }
  // Hints off and on: a hint already built would keep the old font.
  QToolTip::hideText();
}

}  // namespace

void TCodeConverter::ConvertForm(TCustomForm* form) {
  if (!Translator || !form) return;
  // The title bar shows the system's code page: BIG5 only when the system itself is BIG5.
  if (SystemCodePage == QLatin1String("950")) form->SetCaption(GBToBIG5Text(form->Caption()));
  ConvertTextProp(form, "Hint", UIConvertMode);
  ConvertTextProp(form, "ButtonHint", UIConvertMode);
  SetScreenChineseFonts(UIConvertMode);
  const std::vector<TComponent*> components = form->OwnedComponents();
  for (TComponent* component : components) ConvertComponent(component->Object());
}

void TCodeConverter::ConvertTextProp(QObject* object, const char* name, int direction) {
  const auto info = GetPropInfo(object, QString::fromLatin1(name));
  if (!info || !IsTextKind(info->Kind()) || !info->Writable()) return;
  const QString text = info->Meta().read(object).toString();
  const QString converted = ConvertText(direction, text);
  if (converted != text) info->Meta().write(object, converted);
}

void TCodeConverter::ConvertLines(TStrings* list, int direction) {
  for (int i = 0; i < list->Count(); ++i) {
    const QString line = list->Strings(i);
    const QString converted = ConvertText(direction, line);
    if (converted != line) list->Put(i, converted);
  }
}

void TCodeConverter::ConvertWholeText(TStrings* list, int direction) {
  const QString text = list->Text();
  const QString converted = ConvertText(direction, text);
  if (converted != text) list->SetText(converted);
}

void TCodeConverter::ConvertComponent(QObject* component) {
  ConvertGeneric(component);
  if (auto* menu = qobject_cast<TMenu*>(component)) menu->SetOwnerDraw(true);
  if (UIConvertMode == 2) ConvertByKind(component);
}

// Selections are kept for plain combo boxes only: the component pack's data-aware combo box is
// no plain one and goes through these steps like any other control.
void TCodeConverter::ConvertGeneric(QObject* component) {
  const int mode = UIConvertMode;
  SetChineseFont(mode, qobject_cast<TFont*>(TypedObjectProp(component, "Font", "TFont")));
  SetChineseFont(mode, qobject_cast<TFont*>(TypedObjectProp(component, "TitleFont", "TFont")));
  ConvertTextProp(component, "Caption", mode);
  ConvertTextProp(component, "Hint", mode);
  ConvertTextProp(component, "ButtonHint", mode);
  if (TStrings* items = StringsProp(component, "Items")) {
    auto* combo = qobject_cast<TComboBox*>(component);
    const int index = combo ? combo->ItemIndex() : -1;
    ConvertWholeText(items, mode);
    if (combo && combo->ItemIndex() != index) combo->SetItemIndex(index);
  }
  if (TStrings* lines = StringsProp(component, "Lines")) ConvertWholeText(lines, mode);
  ConvertStyle(component);
  if (auto* panels = qobject_cast<TStatusPanels*>(
          TypedObjectProp(component, "Panels", "TStatusPanels"))) {
    for (int i = 0; i < panels->Count(); ++i) ConvertTextProp(panels->Item(i), "Text", mode);
  }
}

// Drop-down combo boxes and standard list boxes draw their items themselves, in the font set
// for the code page.
void TCodeConverter::ConvertStyle(QObject* component) {
  const auto info = GetPropInfo(component, QStringLiteral("Style"));
  if (!info || !info->Writable()) return;
  const int style = GetOrdProp(component, *info);
  if (SameText(info->TypeName(), "TComboBoxStyle")) {
    const int drawn = style == csDropDown       ? csOwnerDrawVariable
                      : style == csDropDownList ? csOwnerDrawFixed
                                                : -1;
    if (drawn < 0) return;
    auto* combo = qobject_cast<TComboBox*>(component);
    const int index = combo ? combo->ItemIndex() : -1;
    SetOrdProp(component, *info, drawn);
    if (combo && combo->ItemIndex() != index) combo->SetItemIndex(index);
  } else if (SameText(info->TypeName(), "TListBoxStyle") && style == lbStandard) {
    SetOrdProp(component, *info, lbOwnerDrawFixed);
  }
}

void TCodeConverter::ConvertByKind(QObject* component) {
  if (auto* view = qobject_cast<TListView*>(component)) {
    ConvertListView(view);
  } else if (auto* tabSet = qobject_cast<TTabSet*>(component)) {
    const int index = tabSet->TabIndex();
    ConvertWholeText(tabSet->Tabs(), 2);
    if (index < tabSet->Tabs()->Count() && tabSet->TabIndex() != index) tabSet->SetTabIndex(index);
  } else if (qm::InheritsFrom(component, "TSelectPanel")) {
    ConvertSelectPanel(component);
  } else if (auto* combo = qobject_cast<TComboBox*>(component)) {
    ConvertComboBox(combo);
  } else if (qm::InheritsFrom(component, "TDBNavigator")) {
    if (TStrings* hints = StringsProp(component, "Hints")) ConvertLines(hints, 2);
  } else if (auto* tree = qobject_cast<TTreeView*>(component)) {
    for (TTreeNode* node : tree->Items()->All()) node->SetText(GBToBIG5Text(node->Text()));
  } else if (qm::InheritsFrom(component, "TStringAlignGrid")) {
    ConvertAlignGrid(component);
  } else if (auto* grid = qobject_cast<TStringGrid*>(component)) {
    for (int c = 0; c < grid->ColCount(); ++c)
      for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetCells(c, r, GBToBIG5Text(grid->Cells(c, r)));
  }
}

// Items are reached through the columns: a view without columns keeps its items' texts.
void TCodeConverter::ConvertListView(TListView* view) {
  TListColumns* columns = view->Columns();
  TListItems* items = view->Items();
  for (int c = 0; c < columns->Count(); ++c) {
    TListColumn* column = columns->Item(c);
    column->SetCaption(GBToBIG5Text(column->Caption()));
    for (int i = 0; i < items->Count(); ++i) {
      TListItem* item = items->Item(i);
      if (c == 0) {
        item->SetCaption(GBToBIG5Text(item->Caption()));
      } else if (c - 1 < item->SubItems()->Count()) {
        item->SubItems()->Put(c - 1, GBToBIG5Text(item->SubItems()->Strings(c - 1)));
      }
    }
  }
}

// The selection panel is known by class name only: its texts through its published properties,
// its list as the part it owns by the name "ListBox".
void TCodeConverter::ConvertSelectPanel(QObject* panel) {
  if (TStrings* hints = StringsProp(panel, "ChildHints")) ConvertLines(hints, 2);
  for (const char* name : {"BeginWords", "FinalWords"}) {
    const auto info = GetPropInfo(panel, QString::fromLatin1(name));
    TStrings* words = StringsProp(panel, name);
    if (!words) continue;
    TStrings converted;
    for (const QString& line : words->Lines()) converted.Add(GBToBIG5Text(line));
    if (!info->Writable() ||
        !info->Meta().write(panel, QVariant::fromValue(static_cast<TStrings*>(&converted))))
      words->Assign(converted);
  }
  ConvertTextProp(panel, "HintWord", 2);
  // The list is not a published property but one of the parts the panel owns.
  const TComponent* owner = ComponentOf(panel);
  TComponent* list = owner ? owner->FindComponent(QStringLiteral("ListBox")) : nullptr;
  if (auto* view = list ? qobject_cast<TListView*>(list->Object()) : nullptr)
    ConvertListView(view);
}

void TCodeConverter::ConvertComboBox(TCustomComboBox* combo) {
  if (combo->Style() != csSimple) {
    const int index = combo->ItemIndex();
    combo->SetStyle(csOwnerDrawFixed);
    if (combo->ItemIndex() != index) combo->SetItemIndex(index);
  }
  if (combo->Items()->Count() > 0 && combo->ItemIndex() < 0) combo->SetItemIndex(0);
}

// The string-align grid is the grid component of another vendor. Its cells are reached as a
// string grid's; its hints, fonts and property texts through these invokable methods, each
// used when the grid's class declares it with that result type: QString CellHint(int,int),
// void SetCellHint(int,int,QString), TFont* CellFont(int,int), TStrings*
// CellProperties(int,int), TFont* ColFont(int), TFont* FixedColFont(int), TStrings*
// ColProperties(int), TFont* RowFont(int), TFont* FixedRowFont(int), TStrings*
// RowProperties(int). A null font or list is skipped.
void TCodeConverter::ConvertAlignGrid(QObject* grid) {
  auto* cells = qobject_cast<TStringGrid*>(grid);
  const int columns = GetOrdPropByName(grid, QStringLiteral("ColCount"));
  const int rows = GetOrdPropByName(grid, QStringLiteral("RowCount"));
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (cells) cells->SetCells(c, r, GBToBIG5Text(cells->Cells(c, r)));
      QString hint;
      if (Invoke(grid, "CellHint(int,int)", &hint, c, r) && !hint.isEmpty())
        Invoke<void>(grid, "SetCellHint(int,int,QString)", nullptr, c, r, GBToBIG5Text(hint));
      ConvertGridPart(grid, "CellFont(int,int)", "CellProperties(int,int)", c, r);
    }
  }
  for (int c = 0; c < columns; ++c) {
    ConvertGridPart(grid, "ColFont(int)", "ColProperties(int)", c);
    ConvertGridPart(grid, "FixedColFont(int)", nullptr, c);
  }
  for (int r = 0; r < rows; ++r) {
    ConvertGridPart(grid, "RowFont(int)", "RowProperties(int)", r);
    ConvertGridPart(grid, "FixedRowFont(int)", nullptr, r);
  }
}

// The BIG5 font on the font of a grid part and its property texts converted; the part is a
// cell (column and row) or a whole column or row (its index).
template <class... Index>
void TCodeConverter::ConvertGridPart(QObject* grid, const char* fontMethod,
                                     const char* propertiesMethod, Index... index) {
  TFont* font = nullptr;
  if (Invoke(grid, fontMethod, &font, index...)) SetChineseFont(2, font);
  TStrings* properties = nullptr;
  if (propertiesMethod && Invoke(grid, propertiesMethod, &properties, index...) && properties)
    ConvertWholeText(properties, 2);
}

// -------------------------------------------------------------------------------- messages

TModalResult TCodeConverter::ShowConvertedMessage(const QString& text, TMsgDlgType type,
                                                  TMsgDlgButtons buttons) {
  if (text.isEmpty()) return 0;
  MessageDialogRequest request;
  request.Text = text;
  // Chinese text in the system's dialog font measures short: widen the box a little.
  if (UICodePage == QLatin1String("936") || SystemCodePage == QLatin1String("936"))
    request.Text += QStringLiteral("      ");
  request.Type = type;
  request.Buttons = buttons;
  if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
    request.Caption = form->Caption();
    request.Owner = form;
  }
  if (const auto chinese = ChineseFontFor(UIConvertMode)) {
    request.FontName = chinese->Name;
    request.FontCharset = chinese->Charset;
  }
  return Dialogs().ShowMessageDialog(request);
}

}  // namespace qm
