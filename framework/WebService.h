// Calls of web services through the product's library "CallWebService.dll", and the fix-ups
// that make their answers parse: a missing declaration and the document type that keeps the
// text "&stdd;" as it is.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "framework/XmlDom.h"
#include "platform/Errors.h"

#include <QString>

namespace qm {

// The web-service call failed; the message says why.
QM_DECLARE_EXCEPTION(ECallWebServiceError, Exception);

// Calls `method` of the web service at `address` with the request text and returns the
// answer's lines, each followed by a carriage return and a line feed. The answer passes
// through a private temporary file in the temporary folder that is removed once read. Empty
// when the library or its entry point cannot be found. Raises ECallWebServiceError when the
// call fails (no connection, no answer in time, an error status) or its answer cannot be kept.
// With "t" or "T" as the last command-line parameter every call first shows a pause message.
QString CallWebService(const QString& address, const QString& method, const QString& request);

// The text with an XML declaration (encoding "GB2312" unless it names one) and, unless it has
// one, a document type that declares the entity "stdd".
QString FixXmlProlog(const QString& text);

// LoadDocument of FixXmlProlog(text).
TXmlDom LoadFixedXml(const QString& text);

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
