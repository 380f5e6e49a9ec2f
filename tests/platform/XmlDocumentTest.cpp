// XML documents: declared encodings, XPath look-ups, attributes, errors and writing back.
#include "platform/XmlDocument.h"

#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Resolves the fixture folder from this source file's own path through __FILE__, so the tests find
// ../fixtures/lang whatever the working directory is.
QString Fixture(const char* name) {
  return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(
      QStringLiteral("../fixtures/lang/") + QString::fromLatin1(name));
}

// Gives an empty array when the fixture cannot be opened, so a missing file shows up later as a
// failed load rather than here.
QByteArray ReadFixture(const char* name) {
  QFile file(Fixture(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Assumes the text converts cleanly to the code page and copies the resulting bytes unchanged into
// a QByteArray.
QByteArray InCodePage(const char* utf8, int codePage) {
  const std::string bytes = TryWideToCodePage(QString::fromUtf8(utf8), codePage).value();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Puts the FF FE byte order mark in front of the QString's UTF-16 code units, copied in host byte
// order; size() counts units, and each unit takes two bytes.
QByteArray Utf16LeWithBom(const char* utf8) {
  const QString text = QString::fromUtf8(utf8);
  return QByteArray("\xFF\xFE", 2) +
         QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// One lookup case: a label for SCOPED_TRACE, the raw input bytes, an XPath that must select an
// attribute, and that attribute's expected text.
struct Lookup {
  const char* name;
  QByteArray document;
  const char* xpath;
  const char* expected;  // the attribute's text
};

// Each case goes through LoadBytes, so the encoding can only come from a BOM or the XML
// declaration. The gbk case is built through code page 936 at run time. In the UTF-16 case the BOM
// beats a GB2312 declaration, and input with no declaration is read as UTF-8.
TEST(XmlDocumentTest, ReadsChineseAttributesInEveryDeclaredEncoding) {
  const QByteArray gb = ReadFixture("package_gb2312.xml");
  const QByteArray big5 = ReadFixture("package_big5.xml");
  // The cases also check that a trailing blank in a value is kept, that an empty value still
  // selects an attribute node, and that an escaped ampersand comes back as a plain one.
  const Lookup rows[] = {
      {"gb_root_caption", gb, "/TfrmExgr05/@Caption", "抛转单据"},
      {"gb_first_of_two", gb, "//btnOk/@Caption", "确定"},
      {"gb_escaped_ampersand", gb, "//btnOk/@Hint", "确定(&O)"},
      {"gb_message", gb, "//sOption/@Msg", "选择条件文字"},
      {"gb_trailing_blank_kept", gb, "//cbo01/@Items_1", "2.订单变更 "},
      {"gb_empty_message", gb, "//sEmpty/@Msg", ""},
      {"big5_root_caption", big5, "/TfrmExgr05/@Caption", "拋轉單據"},
      {"big5_message", big5, "//sOption/@Msg", "選擇條件文字"},
      {"big5_dotted_name", big5, "//cbo01/@Font.Name", "新細明體"},
      {"gbk_name", InCodePage("<?xml version='1.0' encoding='gbk'?><a x='订单'/>", 936),
       "//a/@x", "订单"},
      {"utf8_bom", QByteArray("\xEF\xBB\xBF") + "<a x='\xE8\xAE\xA2\xE5\x8D\x95'/>", "//a/@x",
       "订单"},
      {"utf16_bom_overrides_declaration",
       Utf16LeWithBom("<?xml version='1.0' encoding='GB2312'?><a x='訂單'/>"), "//a/@x", "訂單"},
      {"no_declaration_is_utf8", QByteArray("<a x='\xE8\xAE\xA2'/>"), "//a/@x", "订"},
  };
  for (const Lookup& row : rows) {
    SCOPED_TRACE(row.name);
    XmlDocument document;
    // A failed load ends only this case, and the streamed reason shows why; a good load must also
    // leave ErrorCode at 0.
    ASSERT_TRUE(document.LoadBytes(row.document)) << document.ErrorReason().toStdString();
    EXPECT_EQ(document.ErrorCode(), 0);
    const XmlNode node = document.SelectSingleNode(QString::fromUtf8(row.xpath));
    // Checking the node kind first makes a null or element result fail as such, instead of as a
    // mismatch against the empty text those nodes report.
    ASSERT_TRUE(node.IsAttribute());
    EXPECT_EQ(node.Text(), QString::fromUtf8(row.expected));
  }
}

TEST(XmlDocumentTest, LoadsFilesAndFindsElementsAndAttributes) {
  XmlDocument document;
  ASSERT_TRUE(document.Load(Fixture("package_gb2312.xml"))) << document.ErrorReason().toStdString();
  const XmlNode root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "TfrmExgr05");
  // The root has exactly two attributes in document order. Hint has empty text, and indexes
  // outside 0..1, including -1, give null nodes rather than failing.
  ASSERT_EQ(root.AttributeCount(), 2);
  EXPECT_EQ(root.Attribute(0).Name(), "Caption");
  EXPECT_EQ(root.Attribute(1).Name(), "Hint");
  EXPECT_TRUE(root.Attribute(1).IsAttribute());
  EXPECT_EQ(root.Attribute(1).Text(), "");
  EXPECT_TRUE(root.Attribute(2).IsNull());
  EXPECT_TRUE(root.Attribute(-1).IsNull());
  EXPECT_EQ(root.Attribute("Caption").Text(), QString::fromUtf8("抛转单据"));
  EXPECT_TRUE(root.Attribute("caption").IsNull()) << "attribute names are case-sensitive";

  const XmlNode button = document.SelectSingleNode("//btnOk");
  ASSERT_TRUE(button.IsElement());
  EXPECT_EQ(button.Attribute("Caption").Text(), QString::fromUtf8("确定"));
  // Text belongs only to attribute nodes; an element's character content is read through RawText,
  // as the cbo01 checks show.
  EXPECT_EQ(button.Text(), "") << "an element has no node text";
  const XmlNode combo = root.ChildElement("cbo01");
  EXPECT_EQ(combo.RawText(), QString::fromUtf8("商品分类方式一"));
  EXPECT_EQ(combo.Text(), "");

  // ChildElements yields only direct child elements, in document order. btnOk is not in the list,
  // so it sits deeper and is reached only through the // search.
  std::vector<QString> children;
  for (const XmlNode& child : root.ChildElements()) children.push_back(child.Name());
  EXPECT_EQ(children, (std::vector<QString>{"pnlTop", "pnlBottom", "cbo01", "sOption", "sEmpty"}));
  EXPECT_TRUE(document.SelectSingleNode("//btnNone").IsNull());
  EXPECT_TRUE(document.SelectSingleNode("//sOption/@None").IsNull());
  EXPECT_EQ(root.SelectSingleNode("//sOption/@Msg").Text(), QString::fromUtf8("选择条件文字"));
}

// Each string is malformed, blank, or an expression that selects no node (a number or a count).
// Each must give a null node rather than an error. fromLatin1 turns the FF and FE bytes into two
// Latin-1 characters, not a BOM.
TEST(XmlDocumentTest, InvalidXPathSelectsNothing) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadText("<a><b x='1'/></a>"));
  for (const char* xpath : {"//[", "", "   ", "1+1", "count(//b)", "//b/@", "//b[", "\xFF\xFE"}) {
    SCOPED_TRACE(xpath);
    EXPECT_TRUE(document.SelectSingleNode(QString::fromLatin1(xpath)).IsNull());
  }
  EXPECT_TRUE(XmlDocument().SelectSingleNode("//b").IsNull()) << "nothing loaded";
}

// The DOCTYPE declares one SYSTEM entity and one internal entity. Loading must still succeed, and
// the attribute must keep both references as literal text, so neither the named file nor the
// replacement text is ever read in.
TEST(XmlDocumentTest, NeverExpandsEntitiesDeclaredInADoctype) {
  XmlDocument document;
  ASSERT_TRUE(document.LoadText("<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/hostname'>"
                                "<!ENTITY f 'ffff'>]><a x='&e;&f;'/>"))
      << document.ErrorReason().toStdString();
  EXPECT_EQ(document.SelectSingleNode("//a/@x").Text(), "&e;&f;");
}

// A failing load case: the input, the expected XmlError, and a piece the reason must contain, such
// as a line number or the rejected encoding name.
struct Broken {
  const char* name;
  QByteArray document;
  XmlError error;
  const char* reasonPart;
};

TEST(XmlDocumentTest, RejectsBrokenDocumentsWithCodeAndReason) {
  // A declared UTF-16 with no BOM is refused as an unsupported encoding rather than guessed at,
  // unlike the BOM case in the lookup test.
  const Broken rows[] = {
      {"mismatched_tags", "<a>\n  <b></a>", XmlError::NotWellFormed, "line 2"},
      {"unclosed_attribute", "<a x='1/>", XmlError::NotWellFormed, "offset"},
      {"empty", "", XmlError::NotWellFormed, "No document element"},
      {"declaration_only", "<?xml version='1.0'?>", XmlError::NotWellFormed, "No document"},
      {"unknown_encoding", "<?xml version='1.0' encoding='KLINGON-8'?><a/>",
       XmlError::UnsupportedEncoding, "KLINGON-8"},
      {"utf16_without_bom", "<?xml version='1.0' encoding='UTF-16'?><a/>",
       XmlError::UnsupportedEncoding, "UTF-16"},
      {"two_roots", "<a/><b/>", XmlError::NotWellFormed, "More than one document element"},
      {"text_beside_root", "<a/>tail", XmlError::NotWellFormed, "Text outside"},
  };
  for (const Broken& row : rows) {
    SCOPED_TRACE(row.name);
    XmlDocument document;
    // Loading a good document first lets the last check prove that a failed load throws away the
    // earlier tree instead of keeping it.
    ASSERT_TRUE(document.LoadText("<old/>"));
    EXPECT_FALSE(document.LoadBytes(row.document));
    EXPECT_EQ(document.Error(), row.error);
    EXPECT_NE(document.ErrorCode(), 0);
    EXPECT_TRUE(document.ErrorReason().contains(QString::fromLatin1(row.reasonPart)))
        << document.ErrorReason().toStdString();
    EXPECT_TRUE(document.DocumentElement().IsNull()) << "a failed load leaves nothing loaded";
  }
}

// Three failures that Load reports before any parsing; each reason must contain the path, so the
// user can tell which file failed.
TEST(XmlDocumentTest, FileErrorsNameTheFile) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("TfrmNone.Lng");
  const QString sparse = dir.filePath("Huge.Lng");
  QFile huge(sparse);
  // Resizing the new, empty file makes it one byte larger than the limit without writing any
  // content. The test expects TooLarge here, not a parse error.
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(XmlDocument::kMaxInputBytes + 1));
  huge.close();
  // Passing the temporary folder itself checks that a path that exists but cannot be read as a
  // file gives FileUnreadable, not FileMissing.
  const struct {
    QString path;
    XmlError error;
  } rows[] = {{missing, XmlError::FileMissing},
              {dir.path(), XmlError::FileUnreadable},
              {sparse, XmlError::TooLarge}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    XmlDocument document;
    EXPECT_FALSE(document.Load(row.path));
    EXPECT_EQ(document.Error(), row.error);
    EXPECT_TRUE(document.ErrorReason().contains(row.path)) << document.ErrorReason().toStdString();
  }
}

TEST(XmlDocumentTest, RefusesInputOverTheSizeLimit) {
  XmlDocument document;
  QByteArray bytes("<a>");
  // Pads "<a>" with spaces to exactly kMaxInputBytes + 1 bytes; one byte over is enough, and the
  // reason must state the limit as 32 MiB.
  bytes.resize(XmlDocument::kMaxInputBytes + 1, ' ');
  EXPECT_FALSE(document.LoadBytes(bytes));
  EXPECT_EQ(document.Error(), XmlError::TooLarge);
  EXPECT_TRUE(document.ErrorReason().contains("32 MiB"));
}

// A declaration that does not match the bytes must not crash or lose the markup: the bytes are
// decoded as declared, characters that are not valid there become U+FFFD.
TEST(XmlDocumentTest, WrongDeclarationDecodesAsDeclared) {
  // UTF-8 bytes behind a BIG5 declaration: x must decode to something other than the intended
  // text, yet not to nothing, and y must come through intact, which shows the markup survived.
  const QByteArray utf8Bytes = "<?xml version='1.0' encoding='BIG5'?>"
                               "<a x='\xE8\xAE\xA2\xE5\x8D\x95\xE5\x8F\x98\xE6\x9B\xB4' y='ok'/>";
  XmlDocument document;
  ASSERT_TRUE(document.LoadBytes(utf8Bytes)) << document.ErrorReason().toStdString();
  const XmlNode root = document.DocumentElement();
  ASSERT_EQ(root.AttributeCount(), 2);
  EXPECT_NE(root.Attribute("x").Text(), QString::fromUtf8("订单变更"));
  EXPECT_FALSE(root.Attribute("x").Text().isEmpty());
  EXPECT_EQ(root.Attribute("y").Text(), "ok");

  // The string is split after \xFF because "\xFF2" would be read as a single hex escape. The lone
  // FF byte must become U+FFFD, with 1 and 2 kept on either side of it.
  ASSERT_TRUE(document.LoadBytes("<?xml version='1.0' encoding='GB2312'?><a x='1\xFF" "2'/>"));
  EXPECT_EQ(document.SelectSingleNode("//a/@x").Text(), QString::fromUtf8("1\xEF\xBF\xBD" "2"));
}

// 100000 attributes on one element and 100000 levels of nesting exercise loading, indexed access,
// XPath search and writing on inputs this wide and this deep.
TEST(XmlDocumentTest, HandlesHugeAttributeCountsAndDeepNesting) {
  constexpr int kAttributes = 100000;
  QByteArray wide = "<wide";
  for (int i = 0; i < kAttributes; ++i) wide += " a" + QByteArray::number(i) + "='v'";
  wide += "/>";
  XmlDocument document;
  ASSERT_TRUE(document.LoadBytes(wide));
  const XmlNode root = document.DocumentElement();
  ASSERT_EQ(root.AttributeCount(), kAttributes);
  int read = 0;
  // Each comparison adds 1 when true, so read counts the attributes whose text is v.
  for (int i = 0; i < root.AttributeCount(); ++i) read += root.Attribute(i).Text() == "v";
  EXPECT_EQ(read, kAttributes);
  // The last index holds a99999, so attribute order follows the source even at this size.
  EXPECT_EQ(root.Attribute(kAttributes - 1).Name(), "a99999");
  EXPECT_TRUE(root.Attribute(kAttributes).IsNull());

  constexpr int kDepth = 100000;
  const QByteArray deep = QByteArray("<n>").repeated(kDepth) + "<leaf x='1'/>" +
                          QByteArray("</n>").repeated(kDepth);
  ASSERT_TRUE(document.LoadBytes(deep)) << document.ErrorReason().toStdString();
  EXPECT_EQ(document.SelectSingleNode("//leaf/@x").Text(), "1");
  EXPECT_TRUE(document.ToBytes(XmlEncoding::Gb2312).has_value());
}

struct Saved {
  const char* name;
  const char* fixture;
  XmlEncoding encoding;
  const char* declaration;
};

TEST(XmlDocumentTest, SavedDocumentsLoadBackWithTheSameValues) {
  const Saved rows[] = {
      {"gb_to_gb", "package_gb2312.xml", XmlEncoding::Gb2312, "encoding=\"GB2312\""},
      {"big5_to_big5", "package_big5.xml", XmlEncoding::Big5, "encoding=\"BIG5\""},
      {"gb_to_utf8", "package_gb2312.xml", XmlEncoding::Utf8, "encoding=\"UTF-8\""},
  };
  // The paths include the escaped ampersand and the empty message, so saving must escape the
  // ampersand again and keep empty values.
  const char* paths[] = {"/TfrmExgr05/@Caption", "//btnOk/@Caption", "//btnOk/@Hint",
                         "//cbo01/@Items_0",     "//sOption/@Msg",   "//sEmpty/@Msg"};
  QTemporaryDir dir;
  for (const Saved& row : rows) {
    SCOPED_TRACE(row.name);
    XmlDocument original;
    ASSERT_TRUE(original.Load(Fixture(row.fixture)));
    const QString file = dir.filePath(QString::fromLatin1(row.name) + ".xml");
    QString error;
    // Save reports a failure through its out-parameter rather than through ErrorReason.
    ASSERT_TRUE(original.Save(file, row.encoding, &error)) << error.toStdString();
    XmlDocument copy;
    ASSERT_TRUE(copy.Load(file)) << copy.ErrorReason().toStdString();
    for (const char* path : paths) {
      EXPECT_EQ(copy.SelectSingleNode(path).Text(), original.SelectSingleNode(path).Text())
          << path;
    }
    EXPECT_EQ(copy.DocumentElement().ChildElement("cbo01").RawText(),
              original.DocumentElement().ChildElement("cbo01").RawText());
    // The declaration must name the target encoding within the first 60 bytes; this check uses
    // ToBytes on the original rather than reading the saved file.
    EXPECT_TRUE(original.ToBytes(row.encoding)->left(60).contains(row.declaration));
  }
}

TEST(XmlDocumentTest, CharactersTheEncodingLacksAreWrittenAsReferences) {
  XmlDocument document;
  // The source mixes a Chinese character, an emoji, a euro sign and a Hangul syllable. The Big5
  // output must contain the emoji as the hexadecimal reference &#x1F600;. Reloading it must give
  // back both the attribute text and the element content exactly.
  ASSERT_TRUE(document.LoadText(QString::fromUtf8("<a x='订\xF0\x9F\x98\x80单 €'>한</a>")));
  const std::optional<QByteArray> big5 = document.ToBytes(XmlEncoding::Big5);
  ASSERT_TRUE(big5.has_value());
  EXPECT_TRUE(big5->contains("&#x1F600;")) << big5->toStdString();
  XmlDocument copy;
  ASSERT_TRUE(copy.LoadBytes(*big5));
  EXPECT_EQ(copy.SelectSingleNode("//a/@x").Text(), QString::fromUtf8("订\xF0\x9F\x98\x80单 €"));
  EXPECT_EQ(copy.DocumentElement().RawText(), QString::fromUtf8("한"));

  // A character in an element name cannot be written as a reference, so GB2312 output fails, and
  // the error names the character; UTF-8 output of the same tree succeeds.
  ASSERT_TRUE(document.LoadText(QString::fromUtf8("<한 x='1'/>")));
  QString error;
  EXPECT_FALSE(document.ToBytes(XmlEncoding::Gb2312, &error).has_value());
  EXPECT_TRUE(error.contains(QString::fromUtf8("한"))) << error.toStdString();
  EXPECT_TRUE(document.ToBytes(XmlEncoding::Utf8).has_value());
  // A document with nothing loaded produces no bytes in any encoding.
  EXPECT_FALSE(XmlDocument().ToBytes(XmlEncoding::Utf8).has_value()) << "nothing loaded";
}

// U+FEFF inside a document is a character like any other, also at the start of a name or value.
TEST(XmlDocumentTest, KeepsAZeroWidthNoBreakSpaceThatBeginsANameOrAValue) {
  XmlDocument document;
  // These EF BB BF bytes do not begin the input, so they must be read as U+FEFF characters inside
  // the name, the value and the content, not as a BOM.
  ASSERT_TRUE(document.LoadBytes("<a \xEF\xBB\xBF=\"\xEF\xBB\xBFx\">\xEF\xBB\xBFy</a>"));
  const XmlNode attribute = document.DocumentElement().Attribute(0);
  EXPECT_EQ(attribute.Name(), QString(QChar(0xFEFF)));
  EXPECT_EQ(attribute.Text(), QChar(0xFEFF) + QStringLiteral("x"));
  EXPECT_EQ(document.DocumentElement().RawText(), QChar(0xFEFF) + QStringLiteral("y"));
  // GB2312 has no such character, and a name cannot be written as a reference.
  QString error;
  EXPECT_FALSE(document.ToBytes(XmlEncoding::Gb2312, &error).has_value());
  EXPECT_FALSE(error.isEmpty());
  const std::optional<QByteArray> utf8 = document.ToBytes(XmlEncoding::Utf8);
  ASSERT_TRUE(utf8.has_value());
  XmlDocument copy;
  // Reloading the UTF-8 output checks that writing keeps the character at the start of the
  // attribute name.
  ASSERT_TRUE(copy.LoadBytes(*utf8)) << copy.ErrorReason().toStdString();
  EXPECT_EQ(copy.DocumentElement().Attribute(0).Name(), QString(QChar(0xFEFF)));
}

// The attribute node is taken, the document is then reloaded with other content and destroyed, and
// the node must still give its name and text. A node's data therefore stays valid on its own,
// apart from the document that produced it.
TEST(XmlDocumentTest, NodesOutliveTheirDocument) {
  XmlNode attribute;
  {
    XmlDocument document;
    ASSERT_TRUE(document.LoadText(QString::fromUtf8("<a><b Msg='消息'/></a>")));
    attribute = document.SelectSingleNode("//b/@Msg");
    ASSERT_TRUE(document.LoadText("<other/>"));
  }
  EXPECT_EQ(attribute.Name(), "Msg");
  EXPECT_EQ(attribute.Text(), QString::fromUtf8("消息"));
}

}  // namespace
}  // namespace qm
