// Spin edits: an edit for whole numbers with up and down arrows.
#pragma once

#include "platform/widgets/StdCtrls.h"

class QSpinBox;

namespace qm {

namespace detail {
class SpinFace;
}

// An edit for a whole number between MinValue and MaxValue (equal limits: no limit). The text
// is kept as typed; Value reads it, MinValue when it is no number. The arrows and the Up and
// Down keys add or subtract Increment; leaving the edit brings the value into its limits.
class TSpinEdit : public TCustomEdit {
  Q_OBJECT
  Q_PROPERTY(bool EditorEnabled READ EditorEnabled WRITE SetEditorEnabled)
  Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(int Value READ Value WRITE SetValue)

 public:
  TSpinEdit(TComponent* owner, TWinControl* parent);

  int MinValue() const { return minValue_; }
  void SetMinValue(int value) { minValue_ = value; }
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int value) { maxValue_ = value; }
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value; }
  int Value() const;
  // Shows the value brought into the limits.
  void SetValue(int value);
  // The value brought into the limits (unchanged when MinValue equals MaxValue).
  int CheckValue(int value) const;
  // Whether the text can be typed into (the arrows work either way).
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool value);
  // The arrows: Value plus or minus Increment; nothing while read-only.
  void UpClick();
  void DownClick();

  QSpinBox* SpinBox() const;

 protected:
  // OnExit first, then the value is brought into its limits.
  void DoExit() override;

 private:
  TSpinEdit(TComponent* owner, TWinControl* parent, detail::SpinFace* face);
  detail::SpinFace* face_;
  int minValue_ = 0;
  int maxValue_ = 0;
  int increment_ = 1;
  bool editorEnabled_ = true;
};

}  // namespace qm
