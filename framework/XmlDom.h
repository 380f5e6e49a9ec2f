// Editable XML documents for the texts the framework builds and reads back: the recipients
// list of a job and the answers of the portal's web service. A document can be loaded from
// text, searched with XPath, given elements and attributes, and written out again.
//
// Parsing never processes a document type declaration (it is skipped), so no entity of a text
// can reach outside it or expand; an unknown entity reference such as "&stdd;" stays in the
// value as it was written.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include <QString>

#include <memory>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace qm {

// An element (or the document itself) of a TXmlDom; a null node is none. A node keeps its
// document alive.
class TXmlDomNode final {
 public:
  TXmlDomNode() = default;
  bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return !IsNull(); }

  // The tag name of an element; empty for the document and the null node.
  QString Name() const;
  // Child elements in document order.
  std::vector<TXmlDomNode> ChildElements() const;
  // The first element, or all elements, that the XPath 1.0 expression selects from this node;
  // none when nothing matches, the expression selects something else than elements, or it is
  // not valid XPath.
  TXmlDomNode SelectSingleNode(const QString& xpath) const;
  std::vector<TXmlDomNode> SelectNodes(const QString& xpath) const;
  // The element written as XML with its attributes and content (`<R1 ID="A&amp;B"/>`); the
  // characters that would end or change a value are written as references.
  QString Xml() const;

 private:
  friend class TXmlDom;
  friend TXmlDomNode ChildNode(const TXmlDomNode&, const QString&, bool);
  friend QString GetAttr(const TXmlDomNode&, const QString&);
  friend void SetAttr(const TXmlDomNode&, const QString&, const QString&);
  TXmlDomNode(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct* node)
      : document_(std::move(document)), node_(node) {}

  std::shared_ptr<pugi::xml_document> document_;
  pugi::xml_node_struct* node_ = nullptr;
};

// A document. Copies share the same tree.
class TXmlDom final {
 public:
  TXmlDom();

  // Replaces the content with the parsed text (its declared encoding is not looked at: the
  // text is Unicode already). False, with an empty document and the reason in ParseError,
  // when the text is not a well-formed document or is too large.
  bool LoadXml(const QString& text);
  const QString& ParseError() const { return error_; }

  // The root element; null when there is none.
  TXmlDomNode DocumentElement() const;
  // SelectSingleNode and SelectNodes from the document ("//Record", "//Status[@code]").
  TXmlDomNode SelectSingleNode(const QString& xpath) const;
  std::vector<TXmlDomNode> SelectNodes(const QString& xpath) const;

 private:
  TXmlDomNode Document() const;
  std::shared_ptr<pugi::xml_document> document_;
  QString error_;
};

// A new, empty document. Nothing is validated while parsing.
TXmlDom NewDocument();
// A new document loaded with the text (empty when it does not parse).
TXmlDom LoadDocument(const QString& text);
// The first element that `name` (an XPath expression, usually a tag name) selects below the
// node; when there is none and `create` is set, a new element of that name appended to the
// node (null when the name is not a tag name).
TXmlDomNode ChildNode(const TXmlDomNode& node, const QString& name, bool create);
// The attribute's text; empty when the node or the attribute is missing.
QString GetAttr(const TXmlDomNode& node, const QString& name);
// Sets the attribute (adding it after the others when new); nothing on a null node.
void SetAttr(const TXmlDomNode& node, const QString& name, const QString& value);

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
