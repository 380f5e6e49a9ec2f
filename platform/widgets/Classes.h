// String lists and collections: the class-valued properties of controls (Items, Lines,
// Columns, Panels) that language packages and conversions reach by name.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm {

// A list of strings. Texts join the lines with CR LF, each line followed by one.
class TStrings : public QObject {
  Q_OBJECT

 public:
  enum class Change { Reset, Inserted, Deleted, Replaced };

  explicit TStrings(QObject* parent = nullptr);

  int Count() const { return static_cast<int>(lines_.size()); }
  QString Strings(int index) const;  // raises EStringListError out of range
  void Put(int index, const QString& text);
  int Add(const QString& text);
  void Insert(int index, const QString& text);
  void Delete(int index);
  void Clear();
  int IndexOf(const QString& text) const;  // without regard to case; -1 when absent
  QString Text() const;
  void SetText(const QString& text);  // splits at CR LF, LF or CR
  QString CommaText() const;
  // name=value lines
  QString Names(int index) const;
  QString Values(const QString& name) const;
  void SetValues(const QString& name, const QString& value);
  int IndexOfName(const QString& name) const;

  const QStringList& Lines() const { return lines_; }
  void SetLines(const QStringList& lines);
  void Assign(const TStrings& other) { SetLines(other.lines_); }

  // Groups changes: one Reset is announced at the end instead of each change.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

 Q_SIGNALS:
  // Announced after every change; index is -1 for Reset.
  void Changed(qm::TStrings::Change change, int index);

 private:
  void Announce(Change change, int index);
  void CheckIndex(int index, bool allowEnd) const;
  QStringList lines_;
  int updating_ = 0;
  bool changedWhileUpdating_ = false;
};

class TCollection;

// An item of a collection; descendants publish the item's properties.
class TCollectionItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Index READ Index)

 public:
  explicit TCollectionItem(TCollection* collection);
  TCollection* Collection() const;
  int Index() const;

 protected:
  void Changed();
};

// An owned, ordered list of items.
class TCollection : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count READ Count)

 public:
  explicit TCollection(QObject* parent = nullptr);
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Item(int index) const;  // null out of range
  TCollectionItem* Add();
  void Delete(int index);
  void Clear();
  int IndexOf(const TCollectionItem* item) const;

 Q_SIGNALS:
  void Changed();

 protected:
  // Creates a new item of the collection's item class.
  virtual TCollectionItem* CreateItem() = 0;

 private:
  friend class TCollectionItem;
  std::vector<TCollectionItem*> items_;
};

}  // namespace qm
