// A web request, as the system's own request object made one: a GET that waits for the answer.
#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

namespace qm {

QM_DECLARE_EXCEPTION(EWebRequestError, Exception);

// Requests the URL (http or https only) and waits at most `timeoutMs` for the whole answer;
// its body. Raises EWebRequestError when the address cannot be reached, the scheme is another,
// or the server answers with an error status (400 and above).
QByteArray HttpGet(const QString& url, int timeoutMs = 10000);

}  // namespace qm
