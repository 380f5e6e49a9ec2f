/*
 * Wraps pugixml in a DOM-like interface. TXmlDom holds a shared pugi document, and each
 * TXmlDomNode pairs that document handle with a raw pugi node. Loading converts to UTF-8, enforces
 * a size limit and keeps a readable parse error. XPath selection returns element nodes only,
 * ChildNode, GetAttr and SetAttr read and change elements, and Xml writes a node back as text with
 * its own escaping.
 */
#include "framework/XmlDom.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "platform/XmlDocument.h"

#include <pugixml.hpp>

namespace qm {

namespace {

QByteArray Utf8(const QString& text) { return text.toUtf8(); }
QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// Whether the text is an XML name that a tag or attribute can have.
bool IsXmlName(const QString& name) {
  // A first character must be a letter, an underscore or any non-ASCII character; later ones may
  // also be digits, '-' or '.'. "R1" passes, while "1R", "a b" and names with a colon fail.
  if (name.isEmpty()) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const bool start = c.isLetter() || c == QLatin1Char('_') || c.unicode() > 0x7F;
    const bool other = c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
    if (!(start || (i > 0 && other))) return false;
  }
  return true;
}

QString Escaped(const QString& text, bool attribute) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      // In a value a quote would end it, and a line break or tab would be read back as a space.
      case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
      case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
      case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
      // A carriage return is always written as a reference, even in text, because XML parsing
      // turns a raw CR or CR LF into LF.
      case '\r': out += QLatin1String("&#13;"); break;
      default: out += c;
    }
  }
  return out;
}

void Write(const pugi::xml_node& node, QString& out) {
  switch (node.type()) {
    case pugi::node_element: {
      out += QLatin1Char('<') + FromUtf8(node.name());
      for (const pugi::xml_attribute& a : node.attributes())
        out += QLatin1Char(' ') + FromUtf8(a.name()) + QLatin1String("=\"") +
               Escaped(FromUtf8(a.value()), true) + QLatin1Char('"');
      // An element with no children at all is written self-closing, for example <R1 ID="7"/>.
      if (!node.first_child()) {
        out += QLatin1String("/>");
        return;
      }
      out += QLatin1Char('>');
      for (const pugi::xml_node& child : node.children()) Write(child, out);
      out += QLatin1String("</") + FromUtf8(node.name()) + QLatin1Char('>');
      return;
    }
    // Text is escaped with attribute set to false; CDATA is copied as it is.
    case pugi::node_pcdata: out += Escaped(FromUtf8(node.value()), false); return;
    case pugi::node_cdata:
      out += QLatin1String("<![CDATA[") + FromUtf8(node.value()) + QLatin1String("]]>");
      return;
    default: return;  // comments and the like are not kept by the parser
  }
}

}  // namespace

// ------------------------------------------------------------------------------------ nodes

QString TXmlDomNode::Name() const {
  return IsNull() ? QString() : FromUtf8(pugi::xml_node(node_).name());
}

std::vector<TXmlDomNode> TXmlDomNode::ChildElements() const {
  std::vector<TXmlDomNode> children;
  // Only element children are returned, so text between elements is skipped.
  if (IsNull()) return children;
  for (const pugi::xml_node& child : pugi::xml_node(node_).children())
    if (child.type() == pugi::node_element)
      children.push_back(TXmlDomNode(document_, child.internal_object()));
  return children;
}

TXmlDomNode TXmlDomNode::SelectSingleNode(const QString& xpath) const {
  const std::vector<TXmlDomNode> nodes = SelectNodes(xpath);
  // The first node of the selected set, or a null node when nothing matched.
  return nodes.empty() ? TXmlDomNode() : nodes.front();
}

std::vector<TXmlDomNode> TXmlDomNode::SelectNodes(const QString& xpath) const {
  std::vector<TXmlDomNode> nodes;
  if (IsNull()) return nodes;
  try {
    const pugi::xpath_query query(Utf8(xpath).constData());
    // Attribute results are dropped, so //Status/@code selects nothing; FetchPortalUsers therefore
    // asks for //Status[@code] and reads the value with GetAttr.
    for (const pugi::xpath_node& found : query.evaluate_node_set(pugi::xml_node(node_)))
      if (found.node().type() == pugi::node_element && !found.attribute())
        nodes.push_back(TXmlDomNode(document_, found.node().internal_object()));
  } catch (const pugi::xpath_exception&) {
    nodes.clear();  // not an expression that selects nodes
  }
  return nodes;
}

QString TXmlDomNode::Xml() const {
  QString out;
  if (!IsNull()) Write(pugi::xml_node(node_), out);
  return out;
}

// -------------------------------------------------------------------------------- documents

TXmlDom::TXmlDom() : document_(std::make_shared<pugi::xml_document>()) {}

bool TXmlDom::LoadXml(const QString& text) {
  // Each load replaces the document and clears the last error.
  document_ = std::make_shared<pugi::xml_document>();
  error_.clear();
  // A leading byte-order mark is dropped, and the buffer is always parsed as UTF-8, whatever
  // encoding its declaration names.
  const QByteArray utf8 = Utf8(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
  // Texts over XmlDocument::kMaxInputBytes in UTF-8 are refused before parsing, and the error says
  // so.
  if (utf8.size() > XmlDocument::kMaxInputBytes) {
    error_ = QStringLiteral("The document is larger than %1 bytes")
                 .arg(XmlDocument::kMaxInputBytes);
    return false;
  }
  const pugi::xml_parse_result result = document_->load_buffer(
      utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
      pugi::encoding_utf8);
  if (result) return true;
  error_ = QStringLiteral("%1 at byte %2")
               .arg(QString::fromLatin1(result.description()))
               .arg(result.offset);
  // A failed load leaves an empty document, so DocumentElement is null, which LoadRecipientsXml
  // and FetchPortalUsers test for.
  document_->reset();
  return false;
}

TXmlDomNode TXmlDom::Document() const {
  // The document node itself, so that selections from the document start above the root element.
  return TXmlDomNode(document_, document_->internal_object());
}

TXmlDomNode TXmlDom::DocumentElement() const {
  pugi::xml_node root = document_->document_element();
  return root ? TXmlDomNode(document_, root.internal_object()) : TXmlDomNode();
}

TXmlDomNode TXmlDom::SelectSingleNode(const QString& xpath) const {
  return Document().SelectSingleNode(xpath);
}

std::vector<TXmlDomNode> TXmlDom::SelectNodes(const QString& xpath) const {
  return Document().SelectNodes(xpath);
}

// ------------------------------------------------------------------------------- operations

TXmlDom NewDocument() { return TXmlDom(); }

TXmlDom LoadDocument(const QString& text) {
  TXmlDom document = NewDocument();
  // The result of LoadXml is not returned; callers test DocumentElement or ParseError instead.
  document.LoadXml(text);
  return document;
}

TXmlDomNode ChildNode(const TXmlDomNode& node, const QString& name, bool create) {
  if (node.IsNull()) return {};
  // name is used as an XPath relative to node, so an existing match is returned even when create
  // is set.
  if (TXmlDomNode found = node.SelectSingleNode(name)) return found;
  // Only a plain XML name is ever created: a path such as Field[@name='Id'] is looked up but never
  // added.
  if (!create || !IsXmlName(name)) return {};
  pugi::xml_node added = pugi::xml_node(node.node_).append_child(Utf8(name).constData());
  return added ? TXmlDomNode(node.document_, added.internal_object()) : TXmlDomNode();
}

QString GetAttr(const TXmlDomNode& node, const QString& name) {
  if (node.IsNull()) return {};
  // A missing attribute yields pugixml's empty value, so the result is empty text.
  return FromUtf8(pugi::xml_node(node.node_).attribute(Utf8(name).constData()).value());
}

void SetAttr(const TXmlDomNode& node, const QString& name, const QString& value) {
  // Names that are not XML names, null nodes and non-element nodes are ignored without a sign.
  if (node.IsNull() || !IsXmlName(name)) return;
  pugi::xml_node element(node.node_);
  if (element.type() != pugi::node_element) return;
  const QByteArray key = Utf8(name);
  pugi::xml_attribute attribute = element.attribute(key.constData());
  // An existing attribute is reused, so setting it twice replaces its value rather than adding a
  // second one.
  if (!attribute) attribute = element.append_attribute(key.constData());
  attribute.set_value(Utf8(value).constData());
}

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
