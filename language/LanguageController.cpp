/*
 * Opens a package into a document shared by the controller and one TLangReader, and applies it to
 * components. SetActive opens or closes the package, and GetReader hands out the reader.
 * ReadComponent walks a component and everything it owns. For each element it finds,
 * TReaderFactory picks an applier, and LoadAttribute follows the attribute's dotted path through
 * GetObjectPropByName and IndexedStep; Apply then writes the text. Between BeginLoading and
 * Loaded, SetActive only records the request, so properties can be streamed in any order.
 */
#include "language/LanguageController.h"

#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"

#include <QPointer>

namespace qm {

void RegisterLanguageEvents() {
  // A function-local static is initialised once, so however many controllers are built, the event
  // type is registered only once.
  static const bool done = [] {
    RegisterEventType<TLoadComponentEvent>();
    return true;
  }();
  Q_UNUSED(done);
}

// ------------------------------------------------------------------------------- controller

TLanguageController::TLanguageController(TComponent* owner)
    : TNonVisualComponent(owner), excludeControls_(new TStrings(this)) {
  RegisterLanguageEvents();
  // reader_ is null while the controller is closed; changes made then reach the next reader
  // through Open.
  connect(excludeControls_, &TStrings::Changed, this, [this] {
    if (reader_) reader_->SetExcludeControls(excludeControls_->Lines());
  });
}

TLanguageController::~TLanguageController() {
  // Going away closes an open package like Active := false. The handlers usually belong to the
  // owner; when the owner is what is being destroyed, its parts may already be gone, so the
  // package is only dropped then.
  const TComponent* owner = Owner();
  // Handlers are skipped while the owner is destroying, because they usually live on the owner.
  if (Active() && !(owner && owner->Destroying())) {
    try {
      Close();
    } catch (...) {
      // A handler that fails cannot stop the destruction.
    }
  }
  // Close may have thrown in BeforeClose before reaching its own Drop, so the package is dropped
  // here regardless.
  Drop();
}

void TLanguageController::SetFileName(const QString& fileName) {
  if (fileName == fileName_) return;
  fileName_ = fileName;
  // While loading, this overwrites a recorded Active request with false.
  SetActive(false);
}

bool TLanguageController::Active() const {
  return document_ && !document_->DocumentElement().IsNull();
}

void TLanguageController::SetActive(bool value) {
  if (loading_) {
    requestedActive_ = value;
    return;
  }
  // Re-opening with the same value does nothing, so a package is never parsed twice in a row.
  if (value == Active()) return;
  if (value)
    Open();
  else
    Close();
}

void TLanguageController::Loaded() {
  // loading_ is cleared first, so SetActive acts instead of recording; if Open throws, the
  // controller is still out of loading mode.
  loading_ = false;
  SetActive(requestedActive_);
}

void TLanguageController::SetExcludeControls(TStrings* list) {
  // Assigning the list to itself is skipped; Assign and Clear raise Changed, which updates an open
  // reader.
  if (list == excludeControls_) return;
  if (list)
    excludeControls_->Assign(*list);
  else
    excludeControls_->Clear();
}

TLangReader* TLanguageController::GetReader() {
  if (!Active() || !reader_)
    throw LanguageControllerError(QStringLiteral("No active LanguageController!"));
  return reader_.get();
}

void TLanguageController::Open() {
  DoBeforeOpen();
  Drop();
  // The name is empty here, so the message reads "Cannot Find File !".
  if (fileName_.isEmpty())
    throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(fileName_));
  // The document is kept only after parsing succeeds, so a failed open leaves the controller
  // inactive, with no document and no AfterOpen call.
  auto document = std::make_shared<XmlDocument>(LoadXmlFile(fileName_));
  if (document->ErrorCode() != 0) throw LanguageControllerError(document->ErrorReason());
  document_ = std::move(document);
  reader_ = std::make_unique<TLangReader>(document_);
  reader_->SetExcludeControls(excludeControls_->Lines());
  // The handlers are copied, so later changes to the controller's handlers miss this reader.
  reader_->BeforeLoadComponent = beforeLoad_;
  reader_->AfterLoadComponent = afterLoad_;
  DoAfterOpen();
}

void TLanguageController::Close() {
  // If BeforeClose throws, Drop and AfterClose do not run and the package stays open.
  DoBeforeClose();
  Drop();
  DoAfterClose();
}

void TLanguageController::Drop() {
  // The reader shares the document, so the document lives until both pointers are reset.
  reader_.reset();
  document_.reset();
}

void TLanguageController::DoAfterClose() { afterClose_(this); }
void TLanguageController::DoAfterOpen() { afterOpen_(this); }
void TLanguageController::DoBeforeClose() { beforeClose_(this); }
void TLanguageController::DoBeforeOpen() { beforeOpen_(this); }

void TLanguageController::DoAfterLoadComponent(QObject* component, const XmlNode& node) {
  afterLoad_(component, node);
}

void TLanguageController::DoBeforeLoadComponent(QObject* component, const XmlNode& node) {
  beforeLoad_(component, node);
}

TQmLangController::TQmLangController(TComponent* owner) : TLanguageController(owner) {}

void TQmLangController::SetLangPackageName(const QString& name) {
  // An unchanged name returns early, so a changed DesignType or language folder is seen only once
  // another name is set.
  if (name == langPackageName_) return;
  langPackageName_ = name;
  SetFileName(LangPackageFile(designType_, name));
}

void TQmLangController::SetLangPackageName(const QString& name, const QString& languageDir) {
  // This overload has no equality check; SetFileName still closes only when the path differs.
  langPackageName_ = name;
  SetFileName(LangPackageFileIn(languageDir, name));
}

// ------------------------------------------------------------------------------------ reader

TLangReader::TLangReader(std::shared_ptr<const XmlDocument> document)
    : document_(std::move(document)) {}

TLangReader::~TLangReader() = default;

void TLangReader::SetExcludeControls(const QStringList& names) {
  excluded_.clear();
  // For example, " Button1 " and "button1" are stored as the same entry.
  for (const QString& name : names) excluded_.insert(name.trimmed().toLower());
}

bool TLangReader::IsExcluded(const QString& name) const {
  return excluded_.count(name.trimmed().toLower()) > 0;
}

void TLangReader::ReadComponent(TComponent* component) {
  if (!component || !document_) return;
  QObject* object = component->Object();
  // A form takes the root element's attributes first; if its own name also has an element, those
  // are applied after and win.
  if (qobject_cast<TCustomForm*>(object) || qm::InheritsFrom(object, "TDataModule")) {
    const XmlNode root = document_->DocumentElement();
    if (root) Load(component, root);
  }
  const QString name = component->Name();
  // Only a name that can be an element's tag is looked up, so a name never changes the query.
  if (!name.isEmpty() && !IsExcluded(name) && IsPackageName(name)) {
    // This selects the first element of that tag at any depth, which can be the root itself.
    const XmlNode node = document_->SelectSingleNode(QStringLiteral("//%1").arg(name));
    if (node.IsElement()) Load(component, node);
  }
  // The children are read even when this component is excluded, since exclusion only guards the
  // look-up above.
  const std::vector<TComponent*> owned = component->OwnedComponents();
  for (TComponent* child : owned) ReadComponent(child);
}

void TLangReader::Load(TComponent* component, const XmlNode& node) {
  DoBeforeLoad(component, node);
  // Before, apply, after: both handlers see the element even when some of its attributes fail.
  TReaderFactory::CreateReader(component, node)->LoadAllAttributes();
  DoAfterLoad(component, node);
}

void TLangReader::DoAfterLoad(TComponent* component, const XmlNode& node) {
  AfterLoadComponent(component->Object(), node);
}

void TLangReader::DoBeforeLoad(TComponent* component, const XmlNode& node) {
  BeforeLoadComponent(component->Object(), node);
}

// ---------------------------------------------------------------------------------- appliers

std::shared_ptr<ILangRead> TReaderFactory::CreateReader(TComponent* component,
                                                        const XmlNode& node) {
  QObject* object = component ? component->Object() : nullptr;
  // The data-aware combo box is tested first, so it gets its own applier even if it also casts to
  // TCustomComboBox.
  if (qobject_cast<TwwDBCustomComboBox*>(object))
    return std::make_shared<TwwDBCustomComboBoxRead>(component, node);
  if (qobject_cast<TCustomComboBox*>(object))
    return std::make_shared<TCustomComboBoxRead>(component, node);
  return std::make_shared<TComponentRead>(component, node);
}

namespace {

// Puts a combo box's selection back when it goes out of scope.
class ItemIndexKeeper {
 public:
  explicit ItemIndexKeeper(const ILangRead& reader) {
    TComponent* component = reader.GetComponent();
    combo_ = component ? qobject_cast<TCustomComboBox*>(component->Object()) : nullptr;
    // The selection is taken before any item is rewritten.
    if (combo_) index_ = combo_->ItemIndex();
  }
  ~ItemIndexKeeper() {
    // QPointer makes the restore a no-op if the combo box was destroyed; for example, rewriting
    // Items_0..Items_2 may reset the index from 1 to -1, and it is put back to 1.
    if (combo_ && combo_->ItemIndex() != index_) combo_->SetItemIndex(index_);
  }
  ItemIndexKeeper(const ItemIndexKeeper&) = delete;
  ItemIndexKeeper& operator=(const ItemIndexKeeper&) = delete;

 private:
  QPointer<TCustomComboBox> combo_;
  int index_ = -1;
};

// One step of a path through "Items_N" or "Columns_N": the item the target holds at n. The
// target stays when n is out of range (or for a list view's items list); null stops the walk.
QObject* IndexedStep(QObject* target, const QString& name, int n) {
  if (auto* collection = qobject_cast<TCollection*>(target)) {
    // With Count 3, "Items_5" leaves the collection as the target, and the next segment is read
    // from the collection itself.
    return n < collection->Count() ? collection->Item(n) : target;
  }
  if (auto* view = qobject_cast<TListView*>(target)) {
    QObject* next = nullptr;
    if (SameText(name, "Columns")) next = view->Columns()->Item(n);
    if (SameText(name, "Items")) next = view->Items()->Item(n);
    return next ? next : target;
  }
  if (auto* tree = qobject_cast<TTreeView*>(target)) {
    TTreeNode* node = SameText(name, "Items") ? tree->Items()->Item(n) : nullptr;
    return node ? static_cast<QObject*>(node) : target;
  }
  if (qobject_cast<TListItems*>(target)) return target;
  // Any other target takes the name as a plain object property and ignores n.
  return GetObjectPropByName(target, name);
}

// Writes the value to the target the path ended on.
void Apply(QObject* target, int n, const QString& name, const QString& value) {
  if (auto* list = qobject_cast<TStrings*>(target)) {
    // n is -1 when the last segment had no index, and SetStringsLine then does nothing.
    SetStringsLine(list, n, value);
  } else if (auto* item = qobject_cast<TListItem*>(target)) {
    if (SameText(name, "Caption"))
      item->SetCaption(value);
    else
      TrySetPropByPath(item, name, value);
  } else if (auto* node = qobject_cast<TTreeNode*>(target)) {
    if (SameText(name, "Text"))
      node->SetText(value);
    else
      TrySetPropByPath(node, name, value);
  } else {
    TrySetPropByPath(target, name, value);
  }
}

}  // namespace

TComponentRead::TComponentRead(TComponent* component, const XmlNode& node)
    : component_(component), node_(node) {}

void TComponentRead::LoadAttributeAt(int index) {
  const XmlNode attribute = node_.Attribute(index);
  if (attribute) LoadAttribute(attribute);
}

void TComponentRead::LoadAttributeAt(const QString& name) {
  const XmlNode attribute = node_.Attribute(name);
  if (attribute) LoadAttribute(attribute);
}

void TComponentRead::LoadAllAttributes() {
  const int count = node_.AttributeCount();
  // The count is read once, before any attribute is applied.
  for (int i = 0; i < count; ++i) LoadAttributeAt(i);
}

void TComponentRead::LoadAttribute(const XmlNode& attribute) {
  try {
    const QString value = NodeText(attribute);
    QObject* const component = component_ ? component_->Object() : nullptr;
    QObject* target = component;
    // The attribute's name is the property path; the text is the value.
    QString rest = attribute.Name();
    QString last;
    // Walk the segments before the last one; an indexed segment other than Items_N or
    // Columns_N ends the walk and is taken as the last segment.
    for (qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0 && last.isNull();
         dot = rest.indexOf(QLatin1Char('.'))) {
      const QString segment = rest.left(dot).trimmed();
      rest = rest.mid(dot + 1);
      if (!segment.contains(QLatin1Char('_'))) {
        target = GetObjectPropByName(target, segment);
      } else {
        const int n = ParseIndexSuffix(segment);
        const QString name = StripIndexSuffix(segment);
        // For "Lines_2.Foo", last becomes "Lines_2" and "Foo" is dropped.
        if (n == -1 || !(SameText(name, "Items") || SameText(name, "Columns")))
          last = segment;
        else
          target = IndexedStep(target, name, n);
      }
      // A missing object along the path ends this attribute silently.
      if (!target) return;
    }
    if (last.isNull()) last = rest.trimmed();
    const int n = ParseIndexSuffix(last);
    const QString name = StripIndexSuffix(last);
    if (target == component && n >= 0) target = GetObjectPropByName(component, name);
    if (target) Apply(target, n, name, value);
  } catch (...) {
    // A value the package cannot give this component is skipped, as are all its faults.
  }
}

void TCustomComboBoxRead::LoadAllAttributes() {
  // The keeper is declared before the loads, so its destructor restores the selection after all
  // attributes, even if loading throws.
  const ItemIndexKeeper keeper(*this);
  TComponentRead::LoadAllAttributes();
}

void TwwDBCustomComboBoxRead::LoadAllAttributes() {
  // Same restore for the data-aware combo box, which only works when its object casts to
  // TCustomComboBox.
  const ItemIndexKeeper keeper(*this);
  TComponentRead::LoadAllAttributes();
}

}  // namespace qm
