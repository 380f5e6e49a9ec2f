// The XML document layer: bytes in any declared encoding are decoded and parsed, or refused
// with a reason. A parsed document can be walked, searched and written in each encoding, and
// what it writes loads again.
#include "fuzz/FuzzSupport.h"
#include "platform/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace qm;

// Every element and attribute, without recursion: a document may be nested very deep.
void Walk(const XmlDocument& document) {
  std::vector<XmlNode> pending{document.DocumentElement()};
  while (!pending.empty()) {
    const XmlNode node = pending.back();
    pending.pop_back();
    node.Name();
    for (int i = 0; i < node.AttributeCount(); ++i) {
      const XmlNode attribute = node.Attribute(i);
      if (!attribute.IsAttribute()) std::abort();
      attribute.Text();
      node.Attribute(attribute.Name());
    }
    node.Attribute(node.AttributeCount());
    for (const XmlNode& child : node.ChildElements()) pending.push_back(child);
  }
}

void Check(XmlDocument& document) {
  if (document.ErrorCode() != 0) {
    if (document.ErrorReason().isEmpty() || document.DocumentElement()) std::abort();
    return;
  }
  if (!document.DocumentElement().IsElement()) std::abort();
  Walk(document);
  document.DocumentElement().RawText();
  for (const char* xpath : {"//*", "//@*", "/*/*[2]", "//Msg", "//*[@Caption]/@Caption"})
    document.SelectSingleNode(QString::fromLatin1(xpath));
  for (XmlEncoding encoding : {XmlEncoding::Utf8, XmlEncoding::Gb2312, XmlEncoding::Big5}) {
    QString error;
    const std::optional<QByteArray> written = document.ToBytes(encoding, &error);
    if (!written) {
      if (error.isEmpty()) std::abort();
      continue;
    }
    XmlDocument again;
    if (!again.LoadBytes(*written)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  XmlDocument fromBytes;
  fromBytes.LoadBytes(bytes);
  Check(fromBytes);
  XmlDocument fromText;
  fromText.LoadText(QString::fromUtf8(bytes));
  Check(fromText);
  return 0;
}
