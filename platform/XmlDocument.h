// XML documents: language packages, portal answers and recipients lists. Files may be written in
// GB2312 (code page 936), BIG5 (950) or UTF-8; the text is decoded to Unicode before parsing, so
// everything read from a document is a QString whatever the file's encoding.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace qm {

struct XmlTree;

// What went wrong with the last load; the numeric value is the document's error code.
enum class XmlError : int {
  None = 0,
  FileMissing = 1,          // no such file
  FileUnreadable = 2,       // the file exists but cannot be read (a folder, no permission)
  TooLarge = 3,             // more than XmlDocument::kMaxInputBytes
  UnsupportedEncoding = 4,  // the declaration names an encoding we do not decode
  NotWellFormed = 5,        // the parser's complaint, or no document element
  OutOfMemory = 6,
};

// Encodings a document can be written in; each writes its own declaration.
enum class XmlEncoding { Utf8, Gb2312, Big5 };

// A node of a parsed document: an element, an attribute, another kind of node (text, the
// document itself), or none. A handle shares ownership of its document's tree, so it stays valid
// after the document object is reloaded or destroyed. Handles of one tree are for one thread at
// a time.
class XmlNode final {
 public:
  XmlNode() = default;

  // No node at all (what a failed look-up gives).
  bool IsNull() const { return element_ == nullptr && attribute_ == nullptr; }
  explicit operator bool() const { return !IsNull(); }
  bool IsElement() const;
  bool IsAttribute() const { return attribute_ != nullptr; }

  // Tag name of an element, name of an attribute; empty for other nodes.
  QString Name() const;
  // The text of an attribute node; empty for any other kind of node.
  QString Text() const;
  // The value of an attribute or of a text node, or all text inside an element.
  QString RawText() const;

  // Attributes of an element (none for other nodes). Access by ascending index is cheap, also
  // on elements with a great many attributes.
  int AttributeCount() const;
  XmlNode Attribute(int index) const;            // null when out of range
  XmlNode Attribute(const QString& name) const;  // the first of that name; null when none
  std::vector<XmlNode> Attributes() const;

  // Child elements, in document order; the first child element with the tag name.
  std::vector<XmlNode> ChildElements() const;
  XmlNode ChildElement(const QString& name) const;

  // First node in document order that the XPath 1.0 expression selects from this node; null
  // when nothing matches or the expression is not valid XPath.
  XmlNode SelectSingleNode(const QString& xpath) const;

 private:
  friend class XmlDocument;
  // The first node the expression selects from `context`; null on no match or a bad expression.
  static XmlNode Select(const std::shared_ptr<XmlTree>& tree, pugi::xml_node_struct* context,
                        const QString& xpath);
  XmlNode(std::shared_ptr<XmlTree> tree, pugi::xml_node_struct* node,
          pugi::xml_attribute_struct* attribute)
      : tree_(std::move(tree)), element_(node), attribute_(attribute) {}

  std::shared_ptr<XmlTree> tree_;
  pugi::xml_node_struct* element_ = nullptr;  // the node, or the element owning the attribute
  pugi::xml_attribute_struct* attribute_ = nullptr;
};

// A parsed XML document. Loading never raises: it returns false and leaves an error code and a
// reason text, and the document is then empty. DTDs are skipped, never processed, so no entity of
// a document can reach outside it or expand without bound.
class XmlDocument final {
 public:
  // The most bytes a document may have; larger input is refused before it is parsed.
  static constexpr qint64 kMaxInputBytes = 32 * 1024 * 1024;

  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Reads and parses a file whose encoding is given by its byte-order mark (UTF-8, UTF-16) or
  // its declaration (GB2312, GBK, BIG5, UTF-8, ...); without either it is UTF-8.
  bool Load(const QString& fileName);
  // The same for bytes already in memory.
  bool LoadBytes(const QByteArray& bytes);
  // Parses text that is already Unicode; an encoding in its declaration is not looked at.
  bool LoadText(const QString& text);

  // 0 after a successful load, else the XmlError's value.
  int ErrorCode() const { return static_cast<int>(error_); }
  XmlError Error() const { return error_; }
  // Why the last load failed: the parser's description with line, column and byte offset (of
  // the text decoded to UTF-8), or the file name with what was wrong with it; empty after a
  // successful load.
  const QString& ErrorReason() const { return reason_; }

  // The root element; null when nothing is loaded.
  XmlNode DocumentElement() const;
  // SelectSingleNode on the whole document ("//btnOk", "//sOption/@Msg").
  XmlNode SelectSingleNode(const QString& xpath) const;

  // The document written in the encoding, with the matching declaration. A character that the
  // encoding lacks is written as a character reference in text and attribute values; in a name,
  // comment or processing instruction it cannot be, and the result is then nothing, with the
  // reason in `error`. Nothing also when no document is loaded.
  std::optional<QByteArray> ToBytes(XmlEncoding encoding, QString* error = nullptr) const;
  // ToBytes written to a file, replacing it only once it is completely written.
  bool Save(const QString& fileName, XmlEncoding encoding, QString* error = nullptr) const;

 private:
  bool Fail(XmlError error, const QString& reason);
  bool Parse(const QByteArray& utf8, const QString& source);

  std::shared_ptr<XmlTree> tree_;
  XmlError error_ = XmlError::None;
  QString reason_;
};

}  // namespace qm
