/*
 * Draws the option pages' tabs itself. Owner drawing makes the base call DrawTab for each tab,
 * which either hands the painter to an OnDrawTab handler through Canvas() or draws the default
 * tab. The tabs have a fixed size of 80 x 20.
 */
#include "controls/ExtPage.h"

#include <QPainter>

namespace qm {

TExtPageControl::TExtPageControl(TComponent* owner, TWinControl* parent)
    : TPageControl(owner, parent) {
  RegisterEventType<TDrawTabEvent>();
  SetOwnerDraw(true);
  SetTabWidth(80);
  SetTabHeight(20);
}

void TExtPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) {
  if (onDrawTab_.Assigned()) {
    // Canvas() is valid only while the handler runs and is null again afterwards.
    canvas_ = &painter;
    onDrawTab_(this, tabIndex, rect, active);
    canvas_ = nullptr;
    return;
  }
  // A tab without a page is drawn with an empty caption.
  const TTabSheet* page = TabPage(tabIndex);
  QRect r = active ? rect.adjusted(2, 2, -2, -2) : rect.translated(0, 2);
  painter.fillRect(r, ToQColor(clSystemColor | (active ? 2 : 3)));
  QFont font = painter.font();
  font.setBold(active);
  painter.setFont(font);
  painter.setPen(ToQColor(clSystemColor | (active ? 9 : 19)));
  // The caption's "&" marks the accelerator, as everywhere else a caption is drawn.
  painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   page ? page->Caption() : QString());
}

}  // namespace qm
