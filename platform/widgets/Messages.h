// Window messages as deferred requests: a message posted to a control is delivered through
// Qt's event queue when the message loop runs, never as a direct call.
#pragma once

#include <QEvent>
#include <QObject>

namespace qm {

inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned CM_RELEASE = 0xB000 + 33;  // a form frees itself

struct TMessage {
  unsigned Msg = 0;
  qintptr WParam = 0;
  qintptr LParam = 0;
  qintptr Result = 0;
};

class TMessageEvent : public QEvent {
 public:
  explicit TMessageEvent(const TMessage& message) : QEvent(EventType()), Message(message) {}
  static QEvent::Type EventType();
  TMessage Message;
};

// Queues a message for the target; the target's WndProc receives it from the event loop.
// Messages for a target destroyed in the meantime are dropped.
void PostMessage(QObject* target, unsigned msg, qintptr wParam = 0, qintptr lParam = 0);

}  // namespace qm
