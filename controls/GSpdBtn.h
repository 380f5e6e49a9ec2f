// TGSpeedButton: a flat speed button whose image is chosen by number from the product's
// numbered image library.
#pragma once

#include "platform/widgets/Buttons.h"

namespace qm {

class TGSpeedButton : public TSpeedButton {
  Q_OBJECT
  Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
  Q_PROPERTY(int HintIndex READ HintIndex WRITE SetHintIndex)

 public:
  TGSpeedButton(TComponent* owner, TWinControl* parent);

  int GlyphIndex() const { return glyphIndex_; }
  // Loads image n of the library; without it (0, beyond the highest number, or not loadable)
  // the caption shows the number. Setting the number it has changes nothing.
  void SetGlyphIndex(int index);
  int HintIndex() const { return hintIndex_; }
  void SetHintIndex(int index) { hintIndex_ = index; }

 private:
  int glyphIndex_ = 0;
  int hintIndex_ = 0;
};

}  // namespace qm
