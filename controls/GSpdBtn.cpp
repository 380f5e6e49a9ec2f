/*
 * Loads the button's image by number and keeps the number as its caption until an image has
 * loaded.
 */
#include "controls/GSpdBtn.h"

#include "peers/ZoRidE5/ZoRidE5.h"
#include "platform/widgets/Dialogs.h"

namespace qm {

TGSpeedButton::TGSpeedButton(TComponent* owner, TWinControl* parent)
    : TSpeedButton(owner, parent) {
  SetFlat(true);
}

void TGSpeedButton::SetGlyphIndex(int index) {
  // The number is stored before loading, so after a failed load or an exception, repeating the
  // same call does nothing.
  if (index == glyphIndex_) return;
  glyphIndex_ = index;
  SetCaption(QString::number(index));
  try {
    if (index == 0 || index > GetMaxBmpID()) {
      TBitmap empty;
      SetGlyph(&empty);
      return;
    }
    TBitmap image;
    if (!LoadBmp(&image, index)) return;
    SetGlyph(&image);
    SetCaption(QString());
    // A 32 x 16 strip gives 2 images.
    if (image.Height() > 0) SetNumGlyphs(image.Width() / image.Height());
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("读取 BMP 发生错误"), mtError, mbOK);
  }
}

}  // namespace qm
