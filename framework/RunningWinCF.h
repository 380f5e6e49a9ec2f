// TfrmRunningWinC: the small borderless window that tells the user a report is being opened,
// with a turning animation.
#pragma once

#include "framework/QMForm.h"

namespace qm {

class TAnimate;
class TLabel;

// The small borderless window shown while a report opens.
class TfrmRunningWinC : public TQMForm {
  Q_OBJECT

 public:
  explicit TfrmRunningWinC(TComponent* owner);

  TLabel* Label1 = nullptr;
  TAnimate* Animate1 = nullptr;

  // Centres the window on its owner form, shows it, lets it paint and starts the animation.
  void Start();
};

}  // namespace qm
