#include "controls/QmSpin.h"

namespace qm {

void TQmSpinEdit::Change() {
  const QString text = GetText();
  for (const QChar sign : {QLatin1Char('+'), QLatin1Char('-')}) {
    if (text.lastIndexOf(sign) > 0) {
      SetText(text.chopped(1));  // changes the text, and so checks it again
      return;
    }
  }
  if (!text.trimmed().isEmpty()) TSpinEdit::Change();
}

}  // namespace qm
