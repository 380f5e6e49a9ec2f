// Tab sets: a row of tabs (usually under a notebook or a grid) that selects one of its texts.
#pragma once

#include "platform/widgets/Classes.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Controls.h"

namespace qm {

// AllowChange may be set to false to keep the current tab.
QM_DECLARE_EVENT(TTabChangeEvent, QObject*, int, bool&);

// A strip of tabs whose texts are its Tabs list. Changing TabIndex, by the user or by the
// program, asks OnChange first (which may refuse) and runs OnClick after the change.
class TTabSet : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TStrings* Tabs READ Tabs WRITE SetTabs)
  Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)
  Q_PROPERTY(qm::TTabChangeEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  TTabSet(TComponent* owner, TWinControl* parent);

  TStrings* Tabs() const { return tabs_; }
  void SetTabs(TStrings* tabs);
  // -1 for no tab. A value outside -1 .. Count-1 raises EInvalidOperation. When the tabs
  // change, the index is kept while it still names a tab, else it moves to the last one.
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int value);

  TTabChangeEvent OnChange() const { return onChange_; }
  void SetOnChange(const TTabChangeEvent& handler) { onChange_ = handler; }

  TabStrip* Strip() const { return strip_; }

 protected:
  // Asks OnChange whether tab `newTab` may become the current one.
  virtual bool CanChange(int newTab);

 private:
  void TabsChanged();
  void UserSelectTab(int index);

  TabStrip* strip_;
  TStrings* tabs_;
  int tabIndex_ = -1;
  TTabChangeEvent onChange_;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::TTabChangeEvent)
