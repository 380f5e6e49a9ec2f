// TExtPageControl: the page control of the option pages, drawing its own fixed-size tabs.
#pragma once

#include "platform/widgets/ComCtrls.h"

class QPainter;

namespace qm {

// OnDrawTab(Control, TabIndex, Rect, Active): draws one tab on the control's Canvas().
QM_DECLARE_EVENT(TDrawTabEvent, QObject*, int, const QRect&, bool);

class TExtPageControl : public TPageControl {
  Q_OBJECT
  Q_PROPERTY(qm::TDrawTabEvent OnDrawTab READ OnDrawTab WRITE SetOnDrawTab)

 public:
  TExtPageControl(TComponent* owner, TWinControl* parent);

  TDrawTabEvent OnDrawTab() const { return onDrawTab_; }
  void SetOnDrawTab(const TDrawTabEvent& handler) { onDrawTab_ = handler; }
  // The painter of the tab being drawn, for OnDrawTab handlers; null outside drawing.
  QPainter* Canvas() const { return canvas_; }

 protected:
  // OnDrawTab when assigned; otherwise the active tab, 2 pixels smaller on every side, in the
  // active caption colours and bold, an inactive one in the inactive caption colours, 2 pixels
  // lower. The text is the caption of the page the tab shows, on one line, centred.
  void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) override;

 private:
  TDrawTabEvent onDrawTab_;
  QPainter* canvas_ = nullptr;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::TDrawTabEvent)
