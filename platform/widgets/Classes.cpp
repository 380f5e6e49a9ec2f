/*
 * A string list and an owning collection, the building blocks for class-valued properties. The
 * list reports each change with its kind and index through Announce. Between BeginUpdate and
 * EndUpdate those reports are held back, and a single Reset follows if anything changed. The
 * collection makes its items through the subclass's CreateItem and owns them. It signals Changed
 * on every add, delete or clear, and when an item calls its Changed. Items are QObject children of
 * their collection and find it, and their index, through that parent.
 */
#include "platform/widgets/Classes.h"

#include "platform/Errors.h"

#include <QRegularExpression>

namespace qm {

QM_DECLARE_EXCEPTION(EStringListError, Exception);

TStrings::TStrings(QObject* parent) : QObject(parent) {}

// allowEnd lets Insert take index == Count to append. With 3 lines, Strings(3) raises and
// Insert(3) is allowed.
void TStrings::CheckIndex(int index, bool allowEnd) const {
  if (index < 0 || index > Count() || (index == Count() && !allowEnd))
    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QString TStrings::Strings(int index) const {
  CheckIndex(index, false);
  return lines_[index];
}

void TStrings::Put(int index, const QString& text) {
  CheckIndex(index, false);
  lines_[index] = text;
  Announce(Change::Replaced, index);
}

int TStrings::Add(const QString& text) {
  lines_.append(text);
  // The announced index is the new last line.
  Announce(Change::Inserted, Count() - 1);
  return Count() - 1;
}

void TStrings::Insert(int index, const QString& text) {
  CheckIndex(index, true);
  lines_.insert(index, text);
  Announce(Change::Inserted, index);
}

void TStrings::Delete(int index) {
  CheckIndex(index, false);
  lines_.removeAt(index);
  Announce(Change::Deleted, index);
}

void TStrings::Clear() {
  lines_.clear();
  Announce(Change::Reset, -1);
}

int TStrings::IndexOf(const QString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (lines_[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TStrings::Text() const {
  QString text;
  // Each line, the last one included, ends with CR LF. ["a","b"] gives "a\r\nb\r\n", and an empty
  // list gives an empty text.
  for (const QString& line : lines_) text += line + QLatin1String("\r\n");
  return text;
}

void TStrings::SetText(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  // A closing line break would leave an empty last piece, so it is dropped and Text() read back
  // gives the same lines. An empty text splits into one empty piece, which leaves an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  SetLines(lines);
}

QString TStrings::CommaText() const {
  QStringList quoted;
  for (const QString& line : lines_) {
    // Empty lines, and lines with whitespace, a comma or a double quote, are quoted with inner
    // quotes doubled: a b becomes "a b", and x"y becomes "x""y".
    const bool plain = !line.isEmpty() && !line.contains(QRegularExpression(QStringLiteral("[\\s,\"]")));
    quoted << (plain ? line : QLatin1Char('"') + QString(line).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"'));
  }
  return quoted.join(QLatin1Char(','));
}

QString TStrings::Names(int index) const {
  const QString line = Strings(index);
  const int eq = line.indexOf(QLatin1Char('='));
  // A line without '=' has an empty name.
  return eq < 0 ? QString() : line.left(eq);
}

int TStrings::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const int eq = lines_[i].indexOf(QLatin1Char('='));
    // The name is everything before the first '=', compared without regard to case. The first
    // matching line wins.
    if (eq >= 0 && lines_[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TStrings::Values(const QString& name) const {
  const int i = IndexOfName(name);
  // The value is everything after the first '=', so later '=' signs belong to the value.
  return i < 0 ? QString() : lines_[i].mid(lines_[i].indexOf(QLatin1Char('=')) + 1);
}

void TStrings::SetValues(const QString& name, const QString& value) {
  const int i = IndexOfName(name);
  // An empty value removes the name's line; a missing name is then nothing to do.
  if (value.isEmpty()) {
    if (i >= 0) Delete(i);
  } else if (i >= 0) {
    // The line is rewritten with the caller's spelling of the name.
    Put(i, name + QLatin1Char('=') + value);
  } else {
    Add(name + QLatin1Char('=') + value);
  }
}

void TStrings::SetLines(const QStringList& lines) {
  lines_ = lines;
  Announce(Change::Reset, -1);
}

void TStrings::EndUpdate() {
  // Calls nest, and only the outermost EndUpdate may announce. An EndUpdate without a BeginUpdate
  // does nothing.
  if (updating_ > 0 && --updating_ == 0 && changedWhileUpdating_) {
    changedWhileUpdating_ = false;
    Q_EMIT Changed(Change::Reset, -1);
  }
}

void TStrings::Announce(Change change, int index) {
  if (updating_ > 0) {
    changedWhileUpdating_ = true;
    return;
  }
  Q_EMIT Changed(change, index);
}

TCollectionItem::TCollectionItem(TCollection* collection) : QObject(collection) {}

// The constructor makes the collection the parent, which is what makes this cast hold.
TCollection* TCollectionItem::Collection() const { return static_cast<TCollection*>(parent()); }

int TCollectionItem::Index() const { return Collection() ? Collection()->IndexOf(this) : -1; }

void TCollectionItem::Changed() {
  // An item that has no collection announces nothing.
  if (Collection()) Q_EMIT Collection()->Changed();
}

TCollection::TCollection(QObject* parent) : QObject(parent) {}

TCollectionItem* TCollection::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  // The subclass's CreateItem gives the new item, already a child of this collection.
  TCollectionItem* item = CreateItem();
  items_.push_back(item);
  Q_EMIT Changed();
  return item;
}

void TCollection::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TCollectionItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  // The item is erased first, so it no longer counts as a member while it is deleted.
  delete item;
  Q_EMIT Changed();
}

void TCollection::Clear() {
  // Items are deleted before the vector is emptied; the signal comes once for the whole clear.
  for (TCollectionItem* item : items_) delete item;
  items_.clear();
  Q_EMIT Changed();
}

int TCollection::IndexOf(const TCollectionItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<int>(i);
  return -1;
}

}  // namespace qm
