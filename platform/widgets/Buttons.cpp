/*
 * Buttons that draw a glyph next to a caption: a speed button that paints itself, and a push
 * button that paints a glyph and caption over the style's bevel. Each keeps a TBitmap glyph whose
 * Changed signal runs GlyphChanged, which may reset the image count. Painting uses GlyphImage to
 * cut the glyph into side-by-side images and picks one by state. DrawContent then places that
 * image and the caption through PlaceGlyph. The speed button tracks Up, Down and Exclusive itself
 * from mouse events, and shares its down state and AllowAllUp with same-GroupIndex buttons on its
 * parent through UpdateExclusive. The bit button's kind reads back as bkCustom once its default
 * role, cancel role or modal result stop matching the kind.
 */
#include "platform/widgets/Buttons.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/ImgList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QStylePainter>
#include <qdrawutil.h>

#include <functional>

namespace qm {

namespace {

// Top-left corners of the glyph and the caption, already moved into the widget's coordinates by
// adding the client rectangle's origin.
struct GlyphPlaces {
  QPoint glyph;
  QPoint text;
};

// Places glyph and caption in `client` as the library's glyph buttons do: a margin of -1
// centres both, a spacing of -1 centres the caption in the room beside the glyph.
GlyphPlaces PlaceGlyph(const QRect& client, QSize glyph, QSize text, TButtonLayout layout,
                       int margin, int spacing) {
  // Horizontal layouts place the parts along x and centre them on y; vertical layouts do the
  // reverse.
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  GlyphPlaces p;
  if (horizontal) {
    // The +1 puts an odd leftover pixel before the part: a 16-high glyph in a 21-high client
    // leaves 5, giving (5+1)/2 = 3 above and 2 below.
    p.glyph.setY((client.height() - glyph.height() + 1) / 2);
    p.text.setY((client.height() - text.height() + 1) / 2);
  } else {
    p.glyph.setX((client.width() - glyph.width() + 1) / 2);
    p.text.setX((client.width() - text.width() + 1) / 2);
  }
  // With only a glyph or only a caption, any spacing would push the lone part off centre, so it is
  // dropped before margin and spacing are derived.
  if (glyph.isEmpty() || text.isEmpty()) spacing = 0;
  const int room = horizontal ? client.width() : client.height();
  const int glyphSize = horizontal ? glyph.width() : glyph.height();
  const int textSize = horizontal ? text.width() : text.height();
  // Both free: the spare room is split three ways. Room 75, glyph 16, caption 29 gives margin =
  // spacing = (75-16-29)/3 = 10, so the glyph starts at 10 and the caption at 36.
  if (margin == -1 && spacing == -1) {
    margin = (room - glyphSize - textSize) / 3;
    spacing = margin;
  } else if (margin == -1) {
    // Only the margin free: the group is centred with the given spacing. Room 75, glyph 16,
    // spacing 4, caption 29 gives margin (75-16-4-29+1)/2 = 13.
    margin = (room - glyphSize - spacing - textSize + 1) / 2;
  } else if (spacing == -1) {
    // Only the spacing free: the caption sits centred in what is left beside the glyph. Room 75,
    // margin 2, glyph 16, caption 29 gives spacing (75-2-16-29)/2 = 14.
    spacing = (room - margin - glyphSize - textSize) / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      p.glyph.setX(margin);
      p.text.setX(margin + glyph.width() + spacing);
      break;
    case blGlyphRight:
      // For right and bottom layouts the margin is counted from the far edge and the caption is
      // placed before the glyph.
      p.glyph.setX(client.width() - margin - glyph.width());
      p.text.setX(p.glyph.x() - spacing - text.width());
      break;
    case blGlyphTop:
      p.glyph.setY(margin);
      p.text.setY(margin + glyph.height() + spacing);
      break;
    case blGlyphBottom:
      p.glyph.setY(client.height() - margin - glyph.height());
      p.text.setY(p.glyph.y() - spacing - text.height());
      break;
  }
  // Up to here both points are relative to `client`.
  p.glyph += client.topLeft();
  p.text += client.topLeft();
  return p;
}

// What DrawContent needs; the defaults are the same as the button fields' defaults.
struct ButtonContent {
  QImage glyph;
  QString caption;
  TButtonLayout layout = blGlyphLeft;
  int margin = -1;
  int spacing = 4;
};

// Draws glyph and caption; a disabled caption is embossed, as the library draws it.
void DrawContent(QPainter& painter, const QWidget& widget, const QRect& client,
                 const ButtonContent& content) {
  // Measured with the widget's font, which is also the font the painter gets below, so the
  // measured box fits the drawn text.
  const QFontMetrics metrics(widget.font());
  // An empty caption measures 0x0, so PlaceGlyph drops the spacing and a -1 margin centres the
  // glyph alone.
  const QSize textSize = content.caption.isEmpty()
                             ? QSize(0, 0)
                             : metrics.size(Qt::TextShowMnemonic, content.caption);
  const GlyphPlaces places = PlaceGlyph(client, content.glyph.size(), textSize, content.layout,
                                        content.margin, content.spacing);
  if (!content.glyph.isNull()) painter.drawImage(places.glyph, content.glyph);
  if (content.caption.isEmpty()) return;
  const QRect textRect(places.text, textSize);
  const int flags = Qt::TextShowMnemonic | Qt::AlignCenter;
  painter.setFont(widget.font());
  if (widget.isEnabled()) {
    painter.setPen(widget.palette().color(QPalette::ButtonText));
    painter.drawText(textRect, flags, content.caption);
    return;
  }
  // A disabled caption is drawn twice: in the light colour one pixel right and down, then in the
  // dark colour on top.
  painter.setPen(widget.palette().color(QPalette::Light));
  painter.drawText(textRect.translated(1, 1), flags, content.caption);
  painter.setPen(widget.palette().color(QPalette::Dark));
  painter.drawText(textRect, flags, content.caption);
}

// The greyed image of a glyph that has no disabled image of its own.
QImage DisabledImage(const QImage& image, const QWidget& widget) {
  // A null image is passed on unchanged, so a button without any glyph still draws only its
  // caption.
  if (image.isNull()) return image;
  QStyleOption option;
  option.initFrom(&widget);
  // The style makes the greyed image; the option gives it the widget's palette and state.
  return widget.style()
      ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option)
      .toImage();
}

// A glyph of 1 to 4 images side by side gives their number (more than 4: one image).
int NumGlyphsOf(const TBitmap& glyph, int current) {
  // A zero height would make the modulo divide by zero. A width that is no whole multiple of the
  // height keeps the current count: 20x16 keeps it, 64x16 gives 4, 80x16 gives 5 and so falls back
  // to 1.
  if (glyph.Height() <= 0 || glyph.Width() % glyph.Height() != 0) return current;
  const int count = glyph.Width() / glyph.Height();
  return count >= 1 && count <= 4 ? count : 1;
}

// A push button that paints its own content over the style's bevel.
class GlyphPushButton final : public QPushButton {
 public:
  // Called after the bevel and before the focus frame; `down` lets the content shift the way a
  // pressed bevel does.
  std::function<void(QPainter&, bool down)> PaintContent;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the bevel is drawn bare; the content comes only from
    // PaintContent.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (PaintContent) PaintContent(painter, isDown());
    // The focus frame goes last, over the content, and uses the style's focus rectangle for the
    // same option.
    if (!hasFocus()) return;
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
};

struct KindInfo {
  const char* caption;
  TModalResult result;
  QStyle::StandardPixmap image;
};

// Rows are looked up by the kind's integer value, so their order must follow TBitBtnKind, with the
// first row for bkCustom. The clamp sends out-of-range values to the first or last row.
const KindInfo& InfoOf(TBitBtnKind kind) {
  static const KindInfo table[] = {
      {"", mrNone, QStyle::SP_CustomBase},
      {"OK", mrOk, QStyle::SP_DialogOkButton},
      {"Cancel", mrCancel, QStyle::SP_DialogCancelButton},
      {"&Help", mrNone, QStyle::SP_DialogHelpButton},
      {"&Yes", mrYes, QStyle::SP_DialogYesButton},
      {"&No", mrNo, QStyle::SP_DialogNoButton},
      {"&Close", mrNone, QStyle::SP_DialogCloseButton},
      {"Abort", mrAbort, QStyle::SP_DialogAbortButton},
      {"&Retry", mrRetry, QStyle::SP_DialogRetryButton},
      {"&Ignore", mrIgnore, QStyle::SP_DialogIgnoreButton},
      {"&All", mrAll, QStyle::SP_DialogYesToAllButton}};
  return table[std::clamp(static_cast<int>(kind), 0, static_cast<int>(bkAll))];
}

}  // namespace

// Each image is Width/count wide. A 64x16 glyph with 4 images and index 2 copies x 32 to 47. A
// count outside 1..4 is clamped, and an index outside 0..count-1 is clamped too.
QImage GlyphImage(const TBitmap& glyph, int numGlyphs, int index) {
  if (glyph.Empty()) return QImage();
  const int count = std::clamp(numGlyphs, 1, 4);
  const int width = glyph.Width() / count;
  const int i = std::clamp(index, 0, count - 1);
  return MaskedImage(glyph.Image().copy(i * width, 0, width, glyph.Height()),
                     glyph.TransparentColor());
}

// ------------------------------------------------------------------------------- TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner, TWinControl* parent)
    : TControl(owner, parent), glyph_(new TBitmap(this)) {
  // A speed button never takes the keyboard focus; 23x22 is its initial size.
  setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 23, 22);
  // The glyph is the button's own bitmap, so every change to its image, from SetGlyph or made
  // directly, goes through GlyphChanged.
  connect(glyph_, &TBitmap::Changed, this, [this] { GlyphChanged(); });
}

void TSpeedButton::SetGlyph(TBitmap* glyph) {
  // Assigning the button's own bitmap would copy it onto itself, so that case is skipped. Null
  // empties the image instead of replacing the bitmap.
  if (glyph == glyph_) return;
  if (glyph)
    glyph_->Assign(*glyph);
  else
    glyph_->SetImage(QImage());
}

void TSpeedButton::GlyphChanged() {
  // The shape of the new image may set the count; when it does not, the current count stays.
  numGlyphs_ = NumGlyphsOf(*glyph_, numGlyphs_);
  update();
}

void TSpeedButton::SetNumGlyphs(int value) {
  numGlyphs_ = std::clamp(value, 1, 4);
  update();
}

void TSpeedButton::SetDown(bool value) {
  // An ungrouped button can never be down. A down button refuses to go up unless AllowAllUp is
  // set. The group releases its other members directly, without this check.
  if (groupIndex_ == 0) value = false;
  if (value == down_ || (down_ && !allowAllUp_)) return;
  down_ = value;
  state_ = value ? State::Exclusive : State::Up;
  update();
  // Only going down affects the group. Going up leaves the other buttons as they are.
  if (value) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int value) {
  if (value == groupIndex_) return;
  groupIndex_ = value;
  // Joining a group while down releases that group's down buttons, and every group member takes
  // this button's AllowAllUp.
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
  if (value == allowAllUp_) return;
  allowAllUp_ = value;
  // AllowAllUp is copied to the whole group, so the last one set wins.
  UpdateExclusive();
}

// Tells the group on the same parent: a button that went down releases the others, and the
// group shares one AllowAllUp.
void TSpeedButton::UpdateExclusive() {
  // Only sibling TSpeedButtons under the same parent with the same non-zero index count as the
  // group.
  if (groupIndex_ == 0 || !Parent()) return;
  for (TControl* control : Parent()->Controls()) {
    auto* other = qobject_cast<TSpeedButton*>(control);
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    // The fields are written directly, so the other button's own AllowAllUp cannot keep it down
    // and no further UpdateExclusive runs.
    if (down_ && other->down_) {
      other->down_ = false;
      other->state_ = State::Up;
      other->update();
    }
    other->allowAllUp_ = allowAllUp_;
  }
}

void TSpeedButton::SetFlat(bool value) {
  flat_ = value;
  update();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
  layout_ = value;
  update();
}

void TSpeedButton::SetMargin(int value) {
  // Values below -1 become -1, the centring value; the same holds for Spacing.
  margin_ = std::max(-1, value);
  update();
}

void TSpeedButton::SetSpacing(int value) {
  spacing_ = std::max(-1, value);
  update();
}

void TSpeedButton::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

// Up, disabled, pressed, held down; -1: the greyed first image.
int TSpeedButton::GlyphIndex() const {
  // With NumGlyphs 2 a disabled button shows image 1; with 1 it shows the greyed first image.
  // Pressed or held down with 3 images shows image 2. Held down with 4 shows image 3.
  if (!isEnabled()) return numGlyphs_ >= 2 ? 1 : -1;
  if (state_ == State::Exclusive && numGlyphs_ >= 4) return 3;
  if (state_ != State::Up && numGlyphs_ >= 3) return 2;
  return 0;
}

void TSpeedButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  const bool pushed = state_ != State::Up;
  // A flat transparent button leaves its background unpainted, so the parent shows through.
  if (!flat_ || !transparent_) painter.fillRect(r, ToQColor(Color()));
  // A held-down button gets a dithered light fill inside its one-pixel border.
  if (state_ == State::Exclusive)
    painter.fillRect(r.adjusted(1, 1, -1, -1),
                     QBrush(palette().color(QPalette::Light), Qt::Dense4Pattern));
  // A non-flat button always has a bevel. A flat one gets a thin panel only while pressed, or
  // while the pointer is over it and it is enabled.
  if (!flat_)
    qDrawWinButton(&painter, r, palette(), pushed);
  else if (pushed || (mouseInside_ && isEnabled()))
    qDrawShadePanel(&painter, r, palette(), pushed, 1);
  const int index = GlyphIndex();
  // The first image is cut even when another one is shown, because the greyed fallback is made
  // from it.
  const QImage first = GlyphImage(*glyph_, numGlyphs_, 0);
  ButtonContent content{index >= 0 ? GlyphImage(*glyph_, numGlyphs_, index)
                                   : DisabledImage(first, *this),
                        Caption(), layout_, margin_, spacing_};
  // One pixel of border is left out, and a pressed button shifts its content one pixel right and
  // down.
  const QRect client = r.adjusted(1, 1, -1, -1).translated(pushed ? QPoint(1, 1) : QPoint());
  DrawContent(painter, *this, client, content);
}

void TSpeedButton::mousePressEvent(QMouseEvent* event) {
  // Only left presses on an enabled button are handled here; everything else goes to the default
  // handling.
  if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
  // A held-down button keeps its Exclusive look while pressed; any toggling happens on release.
  if (!down_) {
    state_ = State::Down;
    update();
  }
  // Marks that a press started here; the release and move handlers act only while it is set.
  dragging_ = true;
}

void TSpeedButton::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const bool inside = rect().contains(event->position().toPoint());
  // A held-down button keeps its Exclusive look. Otherwise the button looks pressed only while the
  // pointer is inside, so sliding off shows it released.
  const State state = down_ ? State::Exclusive : (inside ? State::Down : State::Up);
  if (state == state_) return;
  state_ = state;
  update();
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release with no press of our own, or with another button, goes to the default handling.
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  const bool click = rect().contains(event->position().toPoint());
  // Hover state follows where the pointer was released, so a flat button's panel matches it.
  mouseInside_ = click;
  // Ungrouped buttons pop up. A grouped click toggles through SetDown, which keeps a down button
  // down unless AllowAllUp. A release outside puts a held-down button back to its Exclusive look.
  if (groupIndex_ == 0)
    state_ = State::Up;
  else if (click)
    SetDown(!down_);
  else if (down_)
    state_ = State::Exclusive;
  update();
  // The click fires only for a release inside the button, after the state and repaint request are
  // done.
  if (click) Click();
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
  mouseInside_ = true;
  // Only flat buttons look different under the pointer, so only they repaint.
  if (flat_) update();
  TControl::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
  mouseInside_ = false;
  if (flat_) update();
  TControl::leaveEvent(event);
}

void TSpeedButton::changeEvent(QEvent* event) {
  // Enabling or disabling changes which glyph image GlyphIndex picks.
  if (event->type() == QEvent::EnabledChange) update();
  TControl::changeEvent(event);
}

// ------------------------------------------------------------------------------------ TBitBtn

TBitBtn::TBitBtn(TComponent* owner, TWinControl* parent)
    : TButton(owner, parent, new GlyphPushButton), glyph_(new TBitmap(this)) {
  // The push button's paint event calls back into Paint for the glyph and caption.
  static_cast<GlyphPushButton*>(PushButton())->PaintContent = [this](QPainter& p, bool down) {
    Paint(p, down);
  };
  connect(glyph_, &TBitmap::Changed, this, [this] { GlyphChanged(); });
}

void TBitBtn::SetGlyph(TBitmap* glyph) {
  if (glyph == glyph_) return;
  if (glyph)
    glyph_->Assign(*glyph);
  else
    glyph_->SetImage(QImage());
}

void TBitBtn::GlyphChanged() {
  numGlyphs_ = NumGlyphsOf(*glyph_, numGlyphs_);
  // The inner Qt push button does the painting, so it is the widget that gets updated.
  PushButton()->update();
}

void TBitBtn::SetNumGlyphs(int value) {
  numGlyphs_ = std::clamp(value, 1, 4);
  PushButton()->update();
}

TBitBtnKind TBitBtn::Kind() const {
  // The stored kind is reported only while default, cancel and modal result still match it. A bkOK
  // button given another modal result reads bkCustom; a changed caption does not matter.
  if (kind_ == bkCustom) return bkCustom;
  const bool defaultKind = kind_ == bkOK || kind_ == bkYes;
  const bool cancelKind = kind_ == bkCancel || kind_ == bkNo;
  if (defaultKind != Default() || cancelKind != Cancel() ||
      ModalResult() != InfoOf(kind_).result)
    return bkCustom;
  return kind_;
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  // The comparison uses Kind(), not the stored kind, so setting a kind again after its settings
  // drifted applies them once more.
  if (kind == Kind()) return;
  if (kind != bkCustom) {
    SetDefault(kind == bkOK || kind == bkYes);
    SetCancel(kind == bkCancel || kind == bkNo);
    // The table caption may hold "&" to mark the accelerator.
    SetCaption(QString::fromLatin1(InfoOf(kind).caption));
    SetModalResult(InfoOf(kind).result);
  }
  // bkCustom is only recorded; the caption, modal result and roles stay as they are.
  kind_ = kind;
  PushButton()->update();
}

void TBitBtn::SetLayout(TButtonLayout value) {
  layout_ = value;
  PushButton()->update();
}

void TBitBtn::SetMargin(int value) {
  margin_ = std::max(-1, value);
  PushButton()->update();
}

void TBitBtn::SetSpacing(int value) {
  spacing_ = std::max(-1, value);
  PushButton()->update();
}

void TBitBtn::Click() {
  // With a parent form, a close button closes the form instead of doing TButton::Click. Without
  // one it clicks normally.
  if (Kind() == bkClose)
    if (TCustomForm* form = ParentForm()) return form->Close();
  TButton::Click();
}

QImage TBitBtn::ShownGlyph() const {
  QImage first = GlyphImage(*glyph_, numGlyphs_, 0);
  // A button without its own glyph shows its kind's standard icon from the style, at 16x16.
  if (first.isNull() && Kind() != bkCustom)
    first = style()->standardIcon(InfoOf(Kind()).image).pixmap(16, 16).toImage();
  // Disabled: the glyph's second image if it has one, else the first image greyed, which may be
  // the kind's icon.
  if (!isEnabled())
    return !glyph_->Empty() && numGlyphs_ >= 2 ? GlyphImage(*glyph_, numGlyphs_, 1)
                                               : DisabledImage(first, *PushButton());
  // The pressed image needs at least 3 images; bit buttons have no held-down image.
  if (PushButton()->isDown() && numGlyphs_ >= 3) return GlyphImage(*glyph_, numGlyphs_, 2);
  return first;
}

void TBitBtn::Paint(QPainter& painter, bool down) const {
  // Two pixels are left out for the bevel, and the content shifts one pixel when the button is
  // down.
  const QRect client = PushButton()->rect().adjusted(2, 2, -2, -2).translated(
      down ? QPoint(1, 1) : QPoint());
  DrawContent(painter, *PushButton(), client,
              ButtonContent{ShownGlyph(), Caption(), layout_, margin_, spacing_});
}

}  // namespace qm
