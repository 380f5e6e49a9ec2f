/*
 * Ties each component to an owner: constructing with an owner appends the component to that
 * owner's list, and destroying an owner deletes what it owns, newest first, through each
 * component's QObject. Insert and Remove are the only code that updates both the owner's list and
 * the component's owner_ pointer, and SetOwner and the destructor go through them. The class-name
 * helpers compare meta-object names with or without a namespace prefix.
 */
#include "platform/widgets/Component.h"

#include <algorithm>

namespace qm {

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->Insert(this);
}

TComponent::~TComponent() {
  // Set before the owned components are deleted, so code that runs during their destruction sees
  // Destroying() as true on this owner.
  destroying_ = true;
  DestroyComponents();
  if (owner_) owner_->Remove(this);
}

QString TComponent::ClassName() const {
  return QString::fromLatin1(Object()->metaObject()->className()).section(QLatin1String("::"), -1);
}

TComponent* TComponent::FindComponent(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (TComponent* c : components_)
    if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}

void TComponent::SetOwner(TComponent* owner) {
  if (owner == owner_) return;
  if (owner_) owner_->Remove(this);
  if (owner) owner->Insert(this);
}

void TComponent::DestroyComponents() {
  // Each destroyed component removes itself from this list.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    // Deleting the QObject runs the component's destructor, which normally unlinks it through
    // Remove; the pop only happens if it is still last, so the loop cannot spin on an entry that
    // stayed.
    delete last->Object();
    if (!components_.empty() && components_.back() == last) components_.pop_back();
  }
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  // owner_ is cleared even when the component was not in the list.
  component->owner_ = nullptr;
}

bool InheritsFrom(const QObject* object, const char* className) {
  if (!object || !className) return false;
  const QLatin1String wanted(className);
  for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
    const QLatin1String name(meta->className());
    // Example: "qm::TSelectPanel" against "TSelectPanel" matches because the leftover prefix
    // "qm::" ends in "::", while "XTSelectPanel" fails because "X" does not.
    if (name == wanted || (name.endsWith(wanted) && name.size() > wanted.size() &&
                           name.sliced(0, name.size() - wanted.size()).endsWith(QLatin1String("::"))))
      return true;
  }
  return false;
}

bool TComponent::InheritsFrom(const char* className) const {
  return qm::InheritsFrom(Object(), className);
}

TComponent* ComponentOf(QObject* object) { return dynamic_cast<TComponent*>(object); }
const TComponent* ComponentOf(const QObject* object) {
  return dynamic_cast<const TComponent*>(object);
}

TNonVisualComponent::TNonVisualComponent(TComponent* owner) : QObject(nullptr), TComponent(owner) {}

TNonVisualComponent::~TNonVisualComponent() {
  // The owned components are deleted here, while the QObject part still exists; ~TComponent later
  // finds the list empty.
  MarkDestroying();
  DestroyComponents();
}

}  // namespace qm
