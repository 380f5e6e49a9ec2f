// A web request, as the system's own request object made one: a GET or a POST that waits for
// the answer.
#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm {

QM_DECLARE_EXCEPTION(EWebRequestError, Exception);

// Requests the URL (http or https only) and waits at most `timeoutMs` for the whole answer;
// its body. Raises EWebRequestError when the address cannot be reached, the scheme is another,
// or the server answers with an error status (400 and above).
QByteArray HttpGet(const QString& url, int timeoutMs = 10000);

// Posts `body` to the URL with the extra header lines ("Name: value", without line breaks)
// and waits at most `timeoutMs` for the whole answer; its body. Raises EWebRequestError as
// HttpGet does, and for a header line that holds a line break.
QByteArray HttpPost(const QString& url, const QByteArray& body, const QList<QByteArray>& headers,
                    int timeoutMs = 10000);

}  // namespace qm
