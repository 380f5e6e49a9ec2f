// The module's check box images, 19 x 14 pixels in 16 colours: a sunken box, white and empty
// (unchecked), white with a black tick (checked), or silver with a grey tick (grayed). The
// olive of the bottom-left pixel is the transparent colour.
#include "controls/BtChkBox.h"

#include <QImage>

namespace qm {

namespace {

// Colours: '.' olive (transparent), 'D' grey, 'K' black, 'S' silver, 'W' white.
#define QM_CHECK_COLOURS \
  "19 14 5 1", ". c #808000", "D c #808080", "K c #000000", "S c #C0C0C0", "W c #FFFFFF"

const char* const kUnchecked[] = {
    QM_CHECK_COLOURS,
    "...DDDDDDDDDDDDW...", "...DKKKKKKKKKKSW...", "...DKWWWWWWWWWSW...",
    "...DKWWWWWWWWWSW...", "...DKWWWWWWWWWSW...", "...DKWWWWWWWWWSW...",
    "...DKWWWWWWWWWSW...", "...DKWWWWWWWWWSW...", "...DKWWWWWWWWWSW...",
    "...DKWWWWWWWWWSW...", "...DKWWWWWWWWWSW...", "...DKSSSSSSSSSSW...",
    "...WWWWWWWWWWWWW...", "...................",
};

const char* const kChecked[] = {
    QM_CHECK_COLOURS,
    "...DDDDDDDDDDDDW...", "...DKKKKKKKKKKSW...", "...DKWWWWWWWWWSW...",
    "...DKWWWWWWWKWSW...", "...DKWWWWWWKKWSW...", "...DKWKWWWKKKWSW...",
    "...DKWKKWKKKWWSW...", "...DKWKKKKKWWWSW...", "...DKWWKKKWWWWSW...",
    "...DKWWWKWWWWWSW...", "...DKWWWWWWWWWSW...", "...DKSSSSSSSSSSW...",
    "...WWWWWWWWWWWWW...", "...................",
};

const char* const kGrayed[] = {
    QM_CHECK_COLOURS,
    "...DDDDDDDDDDDDW...", "...DKKKKKKKKKKSW...", "...DKSSSSSSSSSSW...",
    "...DKSSSSSSSDSSW...", "...DKSSSSSSDDSSW...", "...DKSDSSSDDDSSW...",
    "...DKSDDSDDDSSSW...", "...DKSDDDDDSSSSW...", "...DKSSDDDSSSSSW...",
    "...DKSSSDSSSSSSW...", "...DKSSSSSSSSSSW...", "...DKSSSSSSSSSSW...",
    "...WWWWWWWWWWWWW...", "...................",
};

#undef QM_CHECK_COLOURS

}  // namespace

bool LoadCheckBoxImage(TBitmap* bitmap, const QString& name) {
  const char* const* data = nullptr;
  if (name == QLatin1String("CHECKED")) data = kChecked;
  else if (name == QLatin1String("GRAYED")) data = kGrayed;
  else if (name == QLatin1String("UNCHECKED")) data = kUnchecked;
  if (!bitmap || !data) return false;
  bitmap->SetImage(QImage(data));
  return !bitmap->Empty();
}

}  // namespace qm
