// Published properties by name: look-up, kinds, text conversion, paths and event handlers.
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A form class of this system named the way its job forms are (Tfrm...), publishing a
// property of its own.
class TfrmProbe : public TForm {
  Q_OBJECT
  Q_PROPERTY(bool WantLog MEMBER WantLog)

 public:
  explicit TfrmProbe(TComponent* owner) : TForm(owner) {}
  // Published through Q_PROPERTY with MEMBER, so the name-based setters write this field directly.
  bool WantLog = false;
};

// An edit publishing a character property.
class TPasswordEdit : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QChar PasswordChar MEMBER PasswordChar)

 public:
  TPasswordEdit(TComponent* owner, TWinControl* parent) : TEdit(owner, parent) {}
  // A default QChar, ordinal 0, until it is written.
  QChar PasswordChar;
};

// The panel is the parent of both the label and the edit, and the form owns all three.
class PropertiesTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    panel = new TPanel(form, form);
    panel->SetName("pnlMain");
    label = new TLabel(form, panel);
    label->SetName("lblName");
    edit = new TEdit(form, panel);
    edit->SetName("edName");
  }
  void TearDown() override { form->Free(); }

  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TEdit* edit = nullptr;
};

TEST_F(PropertiesTest, FindsPublishedNamesWithoutRegardToCase) {
  // Look-up ignores case, but the result reports the declared name.
  auto info = GetPropInfo(edit, "text");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Name(), "Text");
  EXPECT_TRUE(HasPublishedProp(edit, "TABORDER"));
  EXPECT_TRUE(HasPublishedProp(edit, "Color"));
  // The library keeps Caption protected in edits and Text protected in labels.
  EXPECT_FALSE(HasPublishedProp(edit, "Caption"));
  EXPECT_FALSE(HasPublishedProp(label, "Text"));
  EXPECT_TRUE(HasPublishedProp(label, "caption"));
  // Qt's own properties are not published.
  EXPECT_FALSE(HasPublishedProp(edit, "objectName"));
  EXPECT_FALSE(HasPublishedProp(edit, "toolTip"));
  // A null object or an empty name gives false instead of throwing.
  EXPECT_FALSE(HasPublishedProp(nullptr, "Text"));
  EXPECT_FALSE(HasPublishedProp(edit, ""));
}

TEST_F(PropertiesTest, ReportsKindsAndTypeNames) {
  struct Row {
    const char* property;
    TTypeKind kind;
    const char* typeName;
  };
  // Booleans report as enumerations, colours as integers with their own type name, strings as
  // tkLString and events as methods.
  const Row rows[] = {
      {"Left", TTypeKind::tkInteger, "Integer"},
      {"Visible", TTypeKind::tkEnumeration, "Boolean"},
      {"Align", TTypeKind::tkEnumeration, "TAlign"},
      {"Color", TTypeKind::tkInteger, "TColor"},
      {"Font", TTypeKind::tkClass, "TFont"},
      {"Caption", TTypeKind::tkLString, "String"},
      {"OnClick", TTypeKind::tkMethod, "TNotifyEvent"},
      {"OnEnter", TTypeKind::tkMethod, "TNotifyEvent"},
      {"OnKeyDown", TTypeKind::tkMethod, "TKeyEvent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.property);
    auto info = GetPropInfo(panel, row.property);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Kind(), row.kind);
    EXPECT_EQ(info->TypeName(), row.typeName);
  }
  // The set-typed Style lives on the Font sub-object and is found here by a lower-case name.
  auto style = GetPropInfo(panel->Font(), "style");
  ASSERT_TRUE(style.has_value());
  EXPECT_EQ(style->Kind(), TTypeKind::tkSet);
  // Colours also have identifiers such as clRed, so HasIdents is true.
  EXPECT_TRUE(GetPropInfo(panel, "Color")->HasIdents());
}

TEST_F(PropertiesTest, WritesPathsFromText) {
  struct Row {
    const char* path;
    const char* value;
  };
  // Values are given as text: colour and charset identifiers, a set literal, padded enum text,
  // lower-case path segments, non-Latin text and $40, which is hex for 64.
  const Row rows[] = {{"Font.Name", "Tahoma"},  {"Font.Color", "clRed"},
                      {"font.style", "[fsBold, fsItalic]"}, {"Align", " alClient "},
                      {"Visible", "false"},     {"Caption", "名称"},
                      {"Font.Charset", "GB2312_CHARSET"},   {"Width", "$40"}};
  for (const Row& row : rows) SetPropByPath(label, row.path, row.value);
  EXPECT_EQ(label->Font()->Name(), "Tahoma");
  EXPECT_EQ(label->Font()->Color().Value, clRed);
  EXPECT_EQ(label->Font()->Style(), TFontStyles(fsBold | fsItalic));
  EXPECT_EQ(label->Align(), alClient);
  EXPECT_FALSE(label->Visible());
  EXPECT_EQ(label->Caption(), "名称");
  EXPECT_EQ(label->Font()->Charset().Value, GB2312_CHARSET);
  // The label aligns to the client area, so its width follows the panel; written before that.
  EXPECT_EQ(GetPropText(label, *GetPropInfo(label, "Align")), "alClient");
  // Visible was written as "false" but reads back capitalised as "False".
  EXPECT_EQ(GetPropText(label, *GetPropInfo(label, "Visible")), "False");
  // With false passed, the set prints as identifiers without spaces. By default it prints as the
  // number 3, fsBold and fsItalic combined as bits.
  EXPECT_EQ(GetPropText(label->Font(), *GetPropInfo(label->Font(), "Style"), false),
            "[fsBold,fsItalic]");
  EXPECT_EQ(GetPropText(label->Font(), *GetPropInfo(label->Font(), "Style")), "3");
}

TEST_F(PropertiesTest, RefusesTextThatDoesNotFitTheType) {
  // Each write fails conversion: a non-number for an integer, an unknown colour identifier and an
  // unknown enumeration identifier.
  EXPECT_THROW(SetPropByPath(edit, "Left", "abc"), EPropertyConvertError);
  EXPECT_THROW(SetPropByPath(edit, "Color", "clNoSuchColour"), EPropertyConvertError);
  EXPECT_THROW(SetPropByPath(edit, "CharCase", "ecSideways"), EPropertyConvertError);
  // An enumeration given by number takes one of its values only.
  SetPropByPath(edit, "CharCase", "1");
  // Ordinal 1 reads back by its identifier.
  EXPECT_EQ(GetPropText(edit, *GetPropInfo(edit, "CharCase")), "ecUpperCase");
  EXPECT_THROW(SetPropByPath(edit, "CharCase", "59"), EPropertyConvertError);
  EXPECT_THROW(SetOrdPropByName(edit, "CharCase", -1), EPropertyConvertError);
  // The refused writes left ecUpperCase in place.
  EXPECT_EQ(GetPropText(edit, *GetPropInfo(edit, "CharCase")), "ecUpperCase");
  // TrySetPropByPath returns false on a conversion error instead of throwing.
  EXPECT_FALSE(TrySetPropByPath(edit, "Left", "abc"));
  // Unknown names, and paths through missing objects, write nothing and do not fail.
  EXPECT_TRUE(TrySetPropByPath(edit, "NoSuchProperty", "1"));
  // Left is still 0, because none of these calls wrote anything.
  EXPECT_TRUE(TrySetPropByPath(edit, "NoObject.Name", "x"));
  EXPECT_EQ(edit->Left(), 0);
}

TEST_F(PropertiesTest, TypedAccessorsGiveNeutralValuesForMissingProperties) {
  SetStrPropByName(edit, "Text", "abc");
  EXPECT_EQ(GetStrPropByName(edit, "TEXT"), "abc");
  // Caption isn't published on edits, so the string getter gives an empty string.
  EXPECT_EQ(GetStrPropByName(edit, "Caption"), "");
  SetOrdPropByName(edit, "TabOrder", 0);
  EXPECT_EQ(GetOrdPropByName(edit, "taborder"), 0);
  EXPECT_EQ(GetOrdPropByName(edit, "Nothing"), 0);
  EXPECT_EQ(GetObjectPropByName(label, "Font"), label->Font());
  // Asking a non-object property for an object gives null, and asking it for a method gives an
  // unassigned one.
  EXPECT_EQ(GetObjectPropByName(label, "Caption"), nullptr);
  EXPECT_FALSE(GetMethodPropByName(label, "Caption").Assigned());
}

TEST_F(PropertiesTest, FormClassesPublishTheirOwnProperties) {
  // Created on its own, outside the fixture form, so it is freed at the end of the test.
  TfrmProbe* probe = CreateForm<TfrmProbe>(nullptr);
  EXPECT_TRUE(HasPublishedProp(probe, "wantlog"));
  EXPECT_TRUE(HasPublishedProp(probe, "Caption"));
  // The text "True" converts to the form's own bool property.
  EXPECT_TRUE(TrySetPropByPath(probe, "WantLog", "True"));
  EXPECT_TRUE(probe->WantLog);
  probe->Free();
}

TEST_F(PropertiesTest, CharactersTravelAsTheirOrdinal) {
  auto* password = new TPasswordEdit(form, panel);
  const auto info = GetPropInfo(password, "PasswordChar");
  ASSERT_TRUE(info.has_value());
  // A character property's text is its code: "42" writes '*' and reads back as "42", while the
  // character itself as text is refused.
  SetPropText(password, *info, "42");
  EXPECT_EQ(password->PasswordChar, QLatin1Char('*'));
  EXPECT_EQ(GetPropText(password, *info), "42");
  EXPECT_THROW(SetPropText(password, *info, "*"), EPropertyConvertError);
}

// Records which handler ran and with which sender, so tests can tell the two methods and their
// objects apart.
class Receiver {
 public:
  void Clicked(QObject* sender) { calls.push_back({"first", sender}); }
  void Other(QObject* sender) { calls.push_back({"other", sender}); }
  std::vector<std::pair<std::string, QObject*>> calls;
};

TEST_F(PropertiesTest, HandlerSavedReplacedAndRestoredIsCalledAgain) {
  Receiver receiver;
  edit->SetOnClick(TNotifyEvent::Of(&receiver, &Receiver::Clicked));
  // A TMethod holds a handler's code and data halves, and Data is the receiver object.
  const TMethod saved = GetMethodPropByName(edit, "OnClick");
  ASSERT_TRUE(saved.Assigned());
  EXPECT_EQ(saved.Data, &receiver);

  // The handler is swapped through its raw TMethod, as name-based code would do it.
  SetMethodPropByName(edit, "OnClick", TNotifyEvent::Of(&receiver, &Receiver::Other).Method());
  edit->Click();
  SetMethodPropByName(edit, "OnClick", saved);
  // Once restored, the original handler runs again and receives the edit as sender.
  edit->Click();

  ASSERT_EQ(receiver.calls.size(), 2u);
  EXPECT_EQ(receiver.calls[0].first, "other");
  EXPECT_EQ(receiver.calls[1].first, "first");
  EXPECT_EQ(receiver.calls[1].second, edit);
  EXPECT_TRUE(GetMethodPropByName(edit, "OnClick") == saved);
}

TEST_F(PropertiesTest, HandlersCompareByBothHalves) {
  Receiver a, b;
  const TMethod first = TNotifyEvent::Of(&a, &Receiver::Clicked).Method();
  EXPECT_TRUE(first == TNotifyEvent::Of(&a, &Receiver::Clicked).Method());
  EXPECT_FALSE(first == TNotifyEvent::Of(&b, &Receiver::Clicked).Method());
  EXPECT_FALSE(first == TNotifyEvent::Of(&a, &Receiver::Other).Method());
  // Rebuilt from its halves, as the framework's handler memory stores it.
  EXPECT_TRUE(first == (TMethod{first.Code, first.Data}));
  // Two empty handlers compare equal.
  EXPECT_TRUE(TMethod{} == TMethod{});
}

TEST_F(PropertiesTest, RefusesHandlerOfAnotherSignature) {
  // A key handler's TMethod doesn't match OnClick's TNotifyEvent, so writing it throws
  // EPropertyError. An empty TMethod is accepted and clears the handler.
  const TKeyEvent keys = TKeyEvent::Of([](QObject*, int&, TShiftState) {});
  EXPECT_THROW(SetMethodPropByName(edit, "OnClick", keys.Method()), EPropertyError);
  SetMethodPropByName(edit, "OnClick", TMethod{});
  EXPECT_FALSE(edit->OnClick().Assigned());
}

}  // namespace
}  // namespace qm

#include "PropertiesTest.moc"
