// The product's numbered image library: button images chosen by number.
//
// Every image is made of square cells side by side (a 32 x 16 image holds two 16 x 16 images:
// the normal and the disabled look). The colour of the bottom-left pixel is transparent.
#pragma once

namespace qm {
class TBitmap;
}

#define ZORIDE5_API __attribute__((visibility("default")))

extern "C" {
// The highest valid image number.
ZORIDE5_API int GetMaxBmpID();
// Fills `bitmap` with image `number`; false when the library has no such image.
ZORIDE5_API bool LoadBmp(qm::TBitmap* bitmap, int number);
}
