/*
 * Registers one custom Qt event type on first use and posts each message to its target as such an
 * event, skipping a null target.
 */
#include "platform/widgets/Messages.h"

#include <QCoreApplication>

namespace qm {

QEvent::Type TMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostMessage(QObject* target, unsigned msg, qintptr wParam, qintptr lParam) {
  if (!target) return;
  QCoreApplication::postEvent(target, new TMessageEvent({msg, wParam, lParam, 0}));
}

}  // namespace qm
