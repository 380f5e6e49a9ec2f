/*
 * Loads XML from a file, from bytes or from a QString, turns it into UTF-8 and parses it with
 * pugixml as a fragment, then checks the top level itself. The UTF-8 step uses the byte-order
 * mark, or else the declaration and the code-page converter. A successful parse puts the tree into
 * a shared XmlTree that every XmlNode also holds, so a handle's raw pugixml pointers stay alive as
 * long as it does. Each failure goes through Fail, which drops the tree and records an error code
 * and a reason. Writing goes the other way: a Survey walk measures depth and checks names, pugixml
 * writes UTF-8, and for another code page the text is re-encoded with character references.
 */
#include "platform/XmlDocument.h"

#include "platform/CodePages.h"

#include <pugixml.hpp>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>

namespace qm {

// The parsed tree, shared by the document and every node handle taken from it.
struct XmlTree {
  pugi::xml_document document;
  // Attributes by position, per element, built on the first access by index: pugixml keeps
  // attributes in a list, and walking it for every index would make reading all attributes of
  // an element take time in the square of their number.
  std::unordered_map<pugi::xml_node_struct*, std::vector<pugi::xml_attribute_struct*>>
      attributeIndex;
};

namespace {

// Code page number used for UTF-8 throughout: CodePageForEncoding and InfoOf map UTF-8 to it, and
// ToUtf8 and ToBytes compare against it to skip any conversion.
constexpr int kUtf8CodePage = 65001;

// Text of the tree. A U+FEFF at its start is a character of the name or value (the document's
// byte-order mark is gone before parsing), which QString::fromUtf8 would drop as a mark.
QString FromUtf8(std::string_view text) {
  // With ConvertInitialBom the decoder turns a leading U+FEFF into a character instead of skipping
  // it, and Stateless keeps no state between calls.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                   QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

const std::vector<pugi::xml_attribute_struct*>& AttributeIndex(XmlTree& tree,
                                                               pugi::xml_node_struct* element) {
  // try_emplace adds an empty vector only on the first look-up of an element, so its attribute
  // list is walked once and later calls return the cached vector for the lifetime of the tree.
  auto [entry, added] = tree.attributeIndex.try_emplace(element);
  if (added) {
    // Filled in list order, so entry i is the i-th attribute of the element.
    for (pugi::xml_attribute attribute : pugi::xml_node(element).attributes())
      entry->second.push_back(attribute.internal_object());
  }
  return entry->second;
}

// All character data below a node, in document order.
class TextCollector final : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    // Both plain text and CDATA count, while comments and processing instructions are skipped;
    // returning true keeps the walk going through the whole subtree.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
    return true;
  }
  std::string text;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlNode

bool XmlNode::IsElement() const {
  // An attribute handle also has element_ set (to its owner), so attribute_ is tested first;
  // element_ can also be the document or a text node, hence the type check.
  return attribute_ == nullptr && element_ != nullptr &&
         pugi::xml_node(element_).type() == pugi::node_element;
}

QString XmlNode::Name() const {
  if (attribute_ != nullptr) return FromUtf8(pugi::xml_attribute(attribute_).name());
  return IsElement() ? FromUtf8(pugi::xml_node(element_).name()) : QString();
}

QString XmlNode::Text() const {
  return attribute_ != nullptr ? FromUtf8(pugi::xml_attribute(attribute_).value()) : QString();
}

// For a text, CDATA or other leaf node this is its value; for an element or the document it is
// every text below joined in order, e.g. <a>x<b>y</b>z</a> gives "xyz".
QString XmlNode::RawText() const {
  if (attribute_ != nullptr) return Text();
  if (element_ == nullptr) return {};
  pugi::xml_node node(element_);
  if (node.type() != pugi::node_element && node.type() != pugi::node_document)
    return FromUtf8(node.value());
  TextCollector collector;
  node.traverse(collector);
  return FromUtf8(collector.text);
}

int XmlNode::AttributeCount() const {
  if (!IsElement()) return 0;
  // The first call on an element builds its cached index; later index look-ups reuse it.
  return static_cast<int>(AttributeIndex(*tree_, element_).size());
}

XmlNode XmlNode::Attribute(int index) const {
  // A negative index, or one at or past the count (index 3 of 3 attributes), gives a null handle.
  if (!IsElement() || index < 0) return {};
  const auto& attributes = AttributeIndex(*tree_, element_);
  if (static_cast<std::size_t>(index) >= attributes.size()) return {};
  // The handle keeps the owning element next to the attribute, as every attribute handle does.
  return XmlNode(tree_, element_, attributes[static_cast<std::size_t>(index)]);
}

XmlNode XmlNode::Attribute(const QString& name) const {
  if (!IsElement()) return {};
  // Looks the name up in pugixml's own list, not in the cached index; the first attribute of that
  // name wins.
  const pugi::xml_attribute found = pugi::xml_node(element_).attribute(name.toUtf8().constData());
  return found ? XmlNode(tree_, element_, found.internal_object()) : XmlNode();
}

std::vector<XmlNode> XmlNode::Attributes() const {
  std::vector<XmlNode> result;
  if (!IsElement()) return result;
  for (pugi::xml_attribute_struct* attribute : AttributeIndex(*tree_, element_))
    result.push_back(XmlNode(tree_, element_, attribute));
  return result;
}

std::vector<XmlNode> XmlNode::ChildElements() const {
  std::vector<XmlNode> result;
  // Attribute handles have no children; a document or text node passes this test, and a text node
  // then yields no child elements.
  if (attribute_ != nullptr || element_ == nullptr) return result;
  for (pugi::xml_node child : pugi::xml_node(element_).children()) {
    if (child.type() == pugi::node_element)
      result.push_back(XmlNode(tree_, child.internal_object(), nullptr));
  }
  return result;
}

XmlNode XmlNode::ChildElement(const QString& name) const {
  if (attribute_ != nullptr || element_ == nullptr) return {};
  const QByteArray wanted = name.toUtf8();
  for (pugi::xml_node child : pugi::xml_node(element_).children()) {
    // Tag names are compared as exact UTF-8 bytes, so the match is case-sensitive.
    if (child.type() == pugi::node_element && wanted == child.name())
      return XmlNode(tree_, child.internal_object(), nullptr);
  }
  return {};
}

XmlNode XmlNode::SelectSingleNode(const QString& xpath) const {
  // An attribute cannot be an XPath context; an element, the document or another node can.
  if (attribute_ != nullptr) return {};
  return Select(tree_, element_, xpath);
}

XmlNode XmlNode::Select(const std::shared_ptr<XmlTree>& tree, pugi::xml_node_struct* context,
                        const QString& xpath) {
  // An empty or all-space expression returns null without reaching the XPath parser.
  if (!tree || context == nullptr || xpath.trimmed().isEmpty()) return {};
  try {
    const pugi::xpath_node found =
        pugi::xml_node(context).select_node(xpath.toUtf8().constData());
    // An attribute result becomes a handle of its parent element plus the attribute, the same
    // pairing every attribute handle uses.
    if (found.attribute())
      return XmlNode(tree, found.parent().internal_object(), found.attribute().internal_object());
    if (found.node()) return XmlNode(tree, found.node().internal_object(), nullptr);
  } catch (const std::exception&) {
    // Not valid XPath, not a node set, or out of memory: nothing is selected.
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Decoding

namespace {

// Code page of an encoding name of an XML declaration.
std::optional<int> CodePageForEncoding(const QByteArray& name) {
  struct Entry {
    const char* name;
    int codePage;
  };
  static constexpr Entry kEntries[] = {
      {"utf-8", kUtf8CodePage}, {"utf8", kUtf8CodePage},  {"gb2312", 936},
      {"gbk", 936},             {"cp936", 936},           {"x-gbk", 936},
      {"windows-936", 936},     {"big5", 950},            {"big-5", 950},
      {"cp950", 950},           {"windows-950", 950},     {"us-ascii", 20127},
      {"ascii", 20127},         {"iso-8859-1", 28591},    {"latin1", 28591},
      {"windows-1252", 1252},
  };
  // Case and surrounding spaces are ignored, so " GBK " becomes "gbk" and maps to 936; a name
  // missing from the table gives nothing, which ToUtf8 reports as unsupported.
  const QByteArray key = name.trimmed().toLower();
  for (const Entry& entry : kEntries) {
    if (key == entry.name) return entry.codePage;
  }
  return std::nullopt;
}

// The encoding named by the XML declaration at the start of the bytes; empty when there is no
// declaration or it names none.
QByteArray DeclaredEncoding(const QByteArray& bytes) {
  // Only a declaration at the very first byte counts; the size check guards the read of bytes[5]
  // below.
  if (!bytes.startsWith("<?xml") || bytes.size() < 6) return {};
  // Whitespace must follow "<?xml", so another processing instruction at the start is not taken
  // for a declaration.
  if (!QChar::isSpace(static_cast<uchar>(bytes[5]))) return {};  // "<?xml-stylesheet ..."
  const QByteArray head = bytes.left(1024);
  const qsizetype end = head.indexOf("?>");
  // Both markers are searched only in the first 1024 bytes, and "encoding" must come before "?>"
  // so that nothing after the declaration is read.
  const qsizetype key = head.indexOf("encoding");
  if (end < 0 || key < 0 || key > end) return {};
  // 8 is the length of "encoding"; for `encoding = 'big5'` the spaces, the "=" and more spaces are
  // skipped, leaving `at` on the opening quote.
  qsizetype at = key + 8;
  while (at < end && QChar::isSpace(static_cast<uchar>(head[at]))) ++at;
  if (at >= end || head[at] != '=') return {};
  ++at;
  while (at < end && QChar::isSpace(static_cast<uchar>(head[at]))) ++at;
  if (at >= end || (head[at] != '"' && head[at] != '\'')) return {};
  // The closing quote must be the same kind as the opening one and lie before "?>"; the text
  // between them is returned untrimmed.
  const qsizetype close = head.indexOf(head[at], at + 1);
  if (close < 0 || close > end) return {};
  return head.mid(at + 1, close - at - 1);
}

QByteArray Utf16ToUtf8(const QByteArray& bytes, QStringConverter::Encoding encoding) {
  QStringDecoder decoder(encoding, QStringConverter::Flag::Default);
  return QString(decoder(bytes)).toUtf8();
}

// The document as UTF-8, decoded as its byte-order mark or declaration says; nothing, with the
// reason, when the declared encoding is not one we decode.
std::optional<QByteArray> ToUtf8(const QByteArray& bytes, QString* reason) {
  // A byte-order mark decides before any declaration; the UTF-8 mark is simply cut off, because
  // the parser wants UTF-8 without it.
  if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
  if (bytes.startsWith("\xFF\xFE")) return Utf16ToUtf8(bytes.mid(2), QStringConverter::Utf16LE);
  if (bytes.startsWith("\xFE\xFF")) return Utf16ToUtf8(bytes.mid(2), QStringConverter::Utf16BE);
  const QByteArray name = DeclaredEncoding(bytes);
  // Without a declaration, or without an encoding in it, the bytes are passed on as UTF-8
  // unchanged.
  if (name.isEmpty()) return bytes;
  const std::optional<int> codePage = CodePageForEncoding(name);
  if (codePage == kUtf8CodePage) return bytes;
  std::optional<QString> wide;
  // Only a known code page is tried; an unknown name and a conversion that gives no result both
  // end in the same unsupported-encoding reason.
  if (codePage) {
    wide = TryCodePageToWide(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                             *codePage);
  }
  if (!wide) {
    *reason = QStringLiteral("Unsupported encoding \"%1\" in the XML declaration")
                  .arg(QString::fromLatin1(name));
    return std::nullopt;
  }
  // The declaration still names the old encoding, but Parse forces pugixml to read UTF-8, so it is
  // not acted on.
  return wide->toUtf8();
}

// Line and column (both from 1, the column in characters) of a byte offset of UTF-8 text.
std::pair<int, int> LineAndColumn(const QByteArray& utf8, std::ptrdiff_t offset) {
  const qsizetype end = std::clamp<qsizetype>(offset, 0, utf8.size());
  int line = 1;
  int column = 1;
  for (qsizetype i = 0; i < end; ++i) {
    const auto byte = static_cast<uchar>(utf8[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

QString ParseReason(const pugi::xml_parse_result& result, const QByteArray& utf8,
                    const QString& source) {
  const auto [line, column] = LineAndColumn(utf8, result.offset);
  QString reason = QStringLiteral("%1 at line %2, column %3 (offset %4)")
                       .arg(QString::fromLatin1(result.description()))
                       .arg(line)
                       .arg(column)
                       .arg(static_cast<qlonglong>(result.offset));
  // A file name, when there is one, is added to tell the user which input failed.
  if (!source.isEmpty()) reason += QStringLiteral(" in ") + source;
  return reason;
}

// Parsed as a fragment, pugixml keeps what XML allows only inside the document element (text,
// further elements) at the top level too, so that it can be refused here: what is wrong at the
// top level, empty when nothing is.
QString StrayTopLevelContent(const pugi::xml_document& document) {
  // Examples: "<a/><b/>" has more than one document element, input with only a comment has none,
  // and "x<a/>" has text outside the element.
  int elements = 0;
  for (pugi::xml_node child : document.children()) {
    if (child.type() == pugi::node_element) ++elements;
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      return QStringLiteral("Text outside the document element");
  }
  if (elements == 0) return QStringLiteral("No document element found");
  return elements > 1 ? QStringLiteral("More than one document element") : QString();
}

QString TooLargeReason(const QString& source) {
  // With the present limit this reads "32 MiB".
  return QStringLiteral("%1 is larger than the %2 MiB an XML document may have")
      .arg(source.isEmpty() ? QStringLiteral("The text") : source)
      .arg(XmlDocument::kMaxInputBytes / (1024 * 1024));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlDocument

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::Fail(XmlError error, const QString& reason) {
  // Dropping the tree leaves the document empty even after an earlier successful load; handles
  // taken before keep that earlier tree alive through their own shared pointer.
  tree_.reset();
  error_ = error;
  reason_ = reason;
  return false;
}

bool XmlDocument::Load(const QString& fileName) {
  // Missing files, non-files such as folders, and files above the limit are refused from their
  // metadata, before anything is read.
  const QFileInfo info(fileName);
  if (!info.exists())
    return Fail(XmlError::FileMissing, QStringLiteral("Cannot find file %1").arg(fileName));
  if (!info.isFile())
    return Fail(XmlError::FileUnreadable, QStringLiteral("%1 is not a file").arg(fileName));
  if (info.size() > kMaxInputBytes) return Fail(XmlError::TooLarge, TooLargeReason(fileName));
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return Fail(XmlError::FileUnreadable,
                QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
  }
  // Read one byte past the limit: the file may have grown since its size was taken.
  const QByteArray bytes = file.read(kMaxInputBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    return Fail(XmlError::FileUnreadable,
                QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
  }
  if (bytes.size() > kMaxInputBytes) return Fail(XmlError::TooLarge, TooLargeReason(fileName));
  QString reason;
  const std::optional<QByteArray> utf8 = ToUtf8(bytes, &reason);
  // The file name is added to the encoding reason here; LoadBytes has none to add.
  if (!utf8)
    return Fail(XmlError::UnsupportedEncoding, reason + QStringLiteral(" in ") + fileName);
  return Parse(*utf8, fileName);
}

bool XmlDocument::LoadBytes(const QByteArray& bytes) {
  if (bytes.size() > kMaxInputBytes) return Fail(XmlError::TooLarge, TooLargeReason({}));
  QString reason;
  const std::optional<QByteArray> utf8 = ToUtf8(bytes, &reason);
  if (!utf8) return Fail(XmlError::UnsupportedEncoding, reason);
  return Parse(*utf8, {});
}

bool XmlDocument::LoadText(const QString& text) {
  // UTF-8 never needs fewer bytes than UTF-16 units, so text over the limit in units is refused
  // before converting it; the second check catches text that grows past the limit as UTF-8.
  if (text.size() > kMaxInputBytes) return Fail(XmlError::TooLarge, TooLargeReason({}));
  // A leading U+FEFF is dropped as a byte-order mark, unlike a U+FEFF inside the text.
  const QByteArray utf8 = (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).toUtf8();
  if (utf8.size() > kMaxInputBytes) return Fail(XmlError::TooLarge, TooLargeReason({}));
  return Parse(utf8, {});
}

bool XmlDocument::Parse(const QByteArray& utf8, const QString& source) {
  // The parse goes into a fresh tree, so a failure never alters a tree that existing handles still
  // use.
  auto tree = std::make_shared<XmlTree>();
  const pugi::xml_parse_result result =
      tree->document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()),
                                 pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  // Running out of memory gets its own error code instead of the generic one.
  if (result.status == pugi::status_out_of_memory)
    return Fail(XmlError::OutOfMemory, ParseReason(result, utf8, source));
  if (!result) return Fail(XmlError::NotWellFormed, ParseReason(result, utf8, source));
  if (const QString stray = StrayTopLevelContent(tree->document); !stray.isEmpty())
    return Fail(XmlError::NotWellFormed, source.isEmpty() ? stray : stray + " in " + source);
  // Only on success does the new tree replace the old one and the error state get cleared.
  tree_ = std::move(tree);
  error_ = XmlError::None;
  reason_.clear();
  return true;
}

XmlNode XmlDocument::DocumentElement() const {
  if (!tree_) return {};
  return XmlNode(tree_, tree_->document.document_element().internal_object(), nullptr);
}

XmlNode XmlDocument::SelectSingleNode(const QString& xpath) const {
  if (!tree_) return {};
  // The context is the document node above the root element, so "//x" searches everything and
  // "root/x" starts at the document element.
  return XmlNode::Select(tree_, tree_->document.internal_object(), xpath);
}

// ---------------------------------------------------------------------------------------------
// Encoding

namespace {

struct EncodingInfo {
  int codePage;
  const char* declaration;
};

// Utf8 breaks out to the shared return below, which also covers any value the switch does not
// name.
EncodingInfo InfoOf(XmlEncoding encoding) {
  switch (encoding) {
    case XmlEncoding::Gb2312: return {936, "GB2312"};
    case XmlEncoding::Big5: return {950, "BIG5"};
    case XmlEncoding::Utf8: break;
  }
  return {kUtf8CodePage, "UTF-8"};
}

// A range is one code point when it is a single UTF-16 unit or a high surrogate followed by a low
// one.
bool IsOneCodePoint(const QString& text, qsizetype begin, qsizetype end) {
  if (end - begin == 1) return true;
  return end - begin == 2 && text.at(begin).isHighSurrogate() &&
         text.at(begin + 1).isLowSurrogate();
}

// Appends text [begin, end) in the code page, characters it lacks as character references.
// Halving the range finds those few characters without converting each character on its own.
void EncodeWithReferences(const QString& text, qsizetype begin, qsizetype end, int codePage,
                          QByteArray& out) {
  // With one unwritable character at position 5 of 8, the whole range fails, [0,4) is written,
  // [4,8) and [4,6) fail, [4,5) is written, and [5,6) becomes a reference.
  if (begin >= end) return;
  const QString part = text.mid(begin, end - begin);
  if (const std::optional<std::string> bytes = TryWideToCodePageExactly(part, codePage)) {
    out.append(bytes->data(), static_cast<qsizetype>(bytes->size()));
    return;
  }
  if (IsOneCodePoint(text, begin, end)) {
    // toUcs4 joins a surrogate pair into one code point, so the reference is in upper-case hex,
    // e.g. "&#x1F600;".
    out += "&#x" + QByteArray::number(part.toUcs4().value(0), 16).toUpper() + ';';
    return;
  }
  qsizetype middle = begin + (end - begin) / 2;
  // The split point is moved past a low surrogate so that a pair is never cut in two; for a range
  // of two or more units, middle - 1 is still inside it.
  if (text.at(middle).isLowSurrogate() && text.at(middle - 1).isHighSurrogate()) ++middle;
  EncodeWithReferences(text, begin, middle, codePage, out);
  EncodeWithReferences(text, middle, end, codePage, out);
}

// What writing a document needs to know beforehand: its depth, and its names and CDATA sections,
// where a character reference cannot stand in for a character the encoding lacks.
class Survey final : public pugi::xml_tree_walker {
 public:
  // For UTF-8 nothing is unwritable, so the walk only measures depth.
  explicit Survey(bool collectMarkup) : collectMarkup_(collectMarkup) {}
  bool for_each(pugi::xml_node& node) override {
    // pugixml counts depth from the children of the walk's root, so the document element is at
    // depth 0.
    maxDepth = std::max(maxDepth, depth());
    if (!collectMarkup_) return true;
    if (node.type() == pugi::node_element) {
      Add(node.name());
      for (pugi::xml_attribute attribute : node.attributes()) Add(attribute.name());
    } else if (node.type() == pugi::node_cdata) {
      Add(node.value());
    }
    return true;
  }
  int maxDepth = 0;
  std::vector<QString> markup;

 private:
  void Add(const char* text) { markup.push_back(FromUtf8(text)); }
  bool collectMarkup_;
};

// The first name or CDATA section that the code page cannot write; empty when all can be.
QString UnwritableMarkup(const std::vector<QString>& markup, int codePage) {
  // All pieces are joined so that one conversion checks them together; each piece is tried alone
  // only when that fails, to name the first unwritable one.
  QString joined;
  for (const QString& piece : markup) joined += piece + QLatin1Char('\n');
  if (TryWideToCodePageExactly(joined, codePage)) return {};
  for (const QString& piece : markup) {
    if (!TryWideToCodePageExactly(piece, codePage)) return piece;
  }
  return {};
}

// Indentation costs space in the square of the depth, so deeper documents are written without.
constexpr int kMaxIndentedDepth = 32;

// Collects pugixml's output.
class ByteWriter final : public pugi::xml_writer {
 public:
  void write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  }
  QByteArray bytes;
};

// `error` may be null; the empty result alone then tells the caller that nothing was produced.
std::optional<QByteArray> Refuse(QString* error, const QString& reason) {
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

}  // namespace

std::optional<QByteArray> XmlDocument::ToBytes(XmlEncoding encoding, QString* error) const {
  if (!tree_) return Refuse(error, QStringLiteral("No document is loaded"));
  const EncodingInfo info = InfoOf(encoding);
  Survey survey(info.codePage != kUtf8CodePage);
  tree_->document.traverse(survey);
  // For UTF-8 the survey collected nothing, so this is always empty.
  const QString unwritable = UnwritableMarkup(survey.markup, info.codePage);
  if (!unwritable.isEmpty()) {
    return Refuse(error, QStringLiteral("\"%1\" cannot be written in %2")
                             .arg(unwritable, QString::fromLatin1(info.declaration)));
  }
  // A document deeper than kMaxIndentedDepth, say 40 levels, is written raw, without indentation
  // or line breaks.
  const unsigned layout = survey.maxDepth <= kMaxIndentedDepth ? pugi::format_indent
                                                                : pugi::format_raw;
  ByteWriter writer;
  // pugixml always writes UTF-8 here and without its own declaration; the declaration naming the
  // target encoding is built by hand next.
  tree_->document.save(writer, "  ", layout | pugi::format_no_declaration, pugi::encoding_utf8);
  QByteArray out = QByteArray("<?xml version=\"1.0\" encoding=\"") + info.declaration + "\"?>\n";
  if (info.codePage == kUtf8CodePage) return out + writer.bytes;
  // The re-encoding runs over the whole written text, markup included, which is why unwritable
  // names were refused above: a reference is only valid in text and attribute values.
  const QString text = FromUtf8(std::string_view(writer.bytes.constData(),
                                                  static_cast<std::size_t>(writer.bytes.size())));
  EncodeWithReferences(text, 0, text.size(), info.codePage, out);
  return out;
}

bool XmlDocument::Save(const QString& fileName, XmlEncoding encoding, QString* error) const {
  const std::optional<QByteArray> bytes = ToBytes(encoding, error);
  if (!bytes) return false;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves the old file in place.
  QSaveFile file(fileName);
  // A short write counts as a failure just like a failed open or commit.
  if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit())
    return true;
  if (error != nullptr)
    *error = QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString());
  return false;
}

}  // namespace qm
