/*
 * Builds the small frameless cyan tool window, with an animation and a red label, that is shown
 * while a report opens. The constructor only builds it, and nothing appears until Start places and
 * shows it.
 */
#include "framework/RunningWinCF.h"

#include "framework/FormParts.h"
#include "platform/widgets/Animate.h"
#include "platform/widgets/StdCtrls.h"

#include <QCoreApplication>

namespace qm {

TfrmRunningWinC::TfrmRunningWinC(TComponent* owner) : TQMForm(owner) {
  SetName(QStringLiteral("frmRunningWinC"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  const QString text = QStringLiteral("报表开启中，请稍候...");
  SetCaption(text);
  setFixedSize(158, 51);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0, 255, 255));
  setPalette(palette);
  Animate1 = MakePart<TAnimate>(this, this, "Animate1");
  Animate1->SetCommonAVI(aviFindFile);
  Animate1->SetStopFrame(8);
  Animate1->SetBounds(2, 2, 48, 47);
  Label1 = MakeLabel(this, this, "Label1", "报表开启中，请稍候...");
  Label1->SetBounds(52, 18, 104, 16);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(13);
  Label1->setFont(font);
  QPalette red = Label1->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label1->setPalette(red);
}

void TfrmRunningWinC::Start() {
  // Centred on the owner's frame when the owner is a widget: with a frame centred at (500,400),
  // the 158×51 window moves to (421,375). Otherwise it stays where it was.
  if (auto* form = qobject_cast<QWidget*>(Owner() ? Owner()->Object() : nullptr)) {
    const QRect frame = form->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  QCoreApplication::processEvents();  // painted before the blocking steps begin
  // The animation starts only after the first paint.
  Animate1->SetActive(true);
}

}  // namespace qm
