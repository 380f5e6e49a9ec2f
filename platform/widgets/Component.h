// TComponent: ownership and naming of the parts of a form. Every component (visual or not) has
// a name, an owner and the list of components it owns in creation order; destroying an owner
// destroys what it owns. For controls the owner is the form, while the visual container is
// the Qt parent.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace qm {

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The QObject that this component is (every component class is also a QObject).
  virtual QObject* Object() = 0;
  const QObject* Object() const { return const_cast<TComponent*>(this)->Object(); }

  QString Name() const { return Object()->objectName(); }
  void SetName(const QString& name) { Object()->setObjectName(name); }
  // Class name as the meta-object system knows it ("TEdit", "TfrmBaseGene").
  QString ClassName() const;
  // Whether the class or one of its bases has this name (without namespace: "TCustomEdit").
  bool InheritsFrom(const char* className) const;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
  const std::vector<TComponent*>& OwnedComponents() const { return components_; }
  // Owned component by name, compared without regard to case; null when none.
  TComponent* FindComponent(const QString& name) const;

  // Moves the component to another owner (null: none).
  void SetOwner(TComponent* owner);
  // True while the destructor runs.
  bool Destroying() const { return destroying_; }
  int Tag = 0;

 protected:
  // Destroys the owned components, newest first. Classes whose Qt part must still be alive
  // while their components go call this from their own destructor.
  void DestroyComponents();
  void MarkDestroying() { destroying_ = true; }

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  bool destroying_ = false;
};

// Whether the object's class or one of its bases is named `className`, compared without the
// namespace ("TSelectPanel" matches qm::TSelectPanel), as the library's class tests do.
bool InheritsFrom(const QObject* object, const char* className);

// The component behind a QObject, or null.
TComponent* ComponentOf(QObject* object);
const TComponent* ComponentOf(const QObject* object);

// A non-visual component (converters, controllers, image lists, menus).
class TNonVisualComponent : public QObject, public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Tag MEMBER Tag)

 public:
  explicit TNonVisualComponent(TComponent* owner);
  ~TNonVisualComponent() override;
  QObject* Object() override { return this; }
};

}  // namespace qm
