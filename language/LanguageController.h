// Language packages: XML files, one per form class, that replace the texts of a form and its
// components at run time and hold message texts by key.
//
// A package's document element stands for the form; an element named like a component (the
// first in document order, at any depth) for that component. Each attribute names a property
// path and holds the new value as text:
//   Caption               a published property
//   Font.Name, A.B.Name   object-valued properties followed, then the property
//   Items_2, Lines_0      line N of a string-list property (the list grows as needed)
//   Coll.Items_N.Name     item N of a collection, then its property
//   Columns_N.Name        column N of a list view;  Items_N.Caption: caption of list item N
//   Items_N.Text          text of node N of a tree view (N counts all nodes in tree order)
// Only "Items" and "Columns" take an index in the middle of a path. Whatever cannot be applied
// (no such component, property, index or value) is skipped.
#pragma once

#include "language/LangCommon.h"
#include "platform/Errors.h"
#include "platform/XmlDocument.h"
#include "platform/widgets/Classes.h"
#include "platform/widgets/Component.h"
#include "platform/widgets/Events.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <set>

namespace qm {

// Opening a package that cannot be read, or asking for the reader of a closed controller.
QM_DECLARE_EXCEPTION(LanguageControllerError, Exception);

// A component is about to be, or has been, given the attributes of its element.
QM_DECLARE_EVENT(TLoadComponentEvent, QObject*, const qm::XmlNode&);

class TLangReader;

// Opens a package file and applies it to components through its reader. Inactive after
// creation; open while Active is true, with exactly one reader for the open document.
class TLanguageController : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(qm::TStrings* ExcludeControls READ ExcludeControls WRITE SetExcludeControls)
  Q_PROPERTY(qm::TNotifyEvent BeforeOpen READ BeforeOpen WRITE SetBeforeOpen)
  Q_PROPERTY(qm::TNotifyEvent AfterOpen READ AfterOpen WRITE SetAfterOpen)
  Q_PROPERTY(qm::TNotifyEvent BeforeClose READ BeforeClose WRITE SetBeforeClose)
  Q_PROPERTY(qm::TNotifyEvent AfterClose READ AfterClose WRITE SetAfterClose)
  Q_PROPERTY(qm::TLoadComponentEvent BeforeLoadComponent READ BeforeLoadComponent
                 WRITE SetBeforeLoadComponent)
  Q_PROPERTY(qm::TLoadComponentEvent AfterLoadComponent READ AfterLoadComponent
                 WRITE SetAfterLoadComponent)

 public:
  explicit TLanguageController(TComponent* owner);
  // Closes an open package (BeforeClose, drop, AfterClose), unless the owner is being destroyed
  // too: then the document and the reader are dropped without the handlers, which may belong
  // to parts of the owner already gone. A handler's failure is swallowed.
  ~TLanguageController() override;

  // Full name of the package file. Another name closes the controller.
  QString FileName() const { return fileName_; }
  void SetFileName(const QString& fileName);

  // True while a parsed package with a document element is open.
  bool Active() const;
  // Opens (BeforeOpen, parse, new reader, AfterOpen) or closes (BeforeClose, drop, AfterClose)
  // when the value differs. Opening raises LanguageControllerError "Cannot Find File %s!" for
  // an empty file name and the parser's reason for a file that is missing or not well-formed.
  // While the controller is being loaded only the requested value is kept (see Loaded).
  void SetActive(bool value);

  // Names of components the reader skips (compared trimmed, without regard to case). Setting
  // copies the list (null clears it); every change reaches an open reader at once.
  TStrings* ExcludeControls() const { return excludeControls_; }
  void SetExcludeControls(TStrings* list);

  // The reader of the open package; raises LanguageControllerError
  // "No active LanguageController!" when none is open.
  TLangReader* GetReader();

  // Loading from a form description: between BeginLoading and Loaded, Active := value only
  // records the value, and Loaded applies it.
  void BeginLoading() { loading_ = true; }
  void Loaded();

  TNotifyEvent BeforeOpen() const { return beforeOpen_; }
  void SetBeforeOpen(const TNotifyEvent& handler) { beforeOpen_ = handler; }
  TNotifyEvent AfterOpen() const { return afterOpen_; }
  void SetAfterOpen(const TNotifyEvent& handler) { afterOpen_ = handler; }
  TNotifyEvent BeforeClose() const { return beforeClose_; }
  void SetBeforeClose(const TNotifyEvent& handler) { beforeClose_ = handler; }
  TNotifyEvent AfterClose() const { return afterClose_; }
  void SetAfterClose(const TNotifyEvent& handler) { afterClose_ = handler; }
  // Load handlers are handed to a reader when it is made: a change while the controller is
  // open reaches the next reader only.
  TLoadComponentEvent BeforeLoadComponent() const { return beforeLoad_; }
  void SetBeforeLoadComponent(const TLoadComponentEvent& handler) { beforeLoad_ = handler; }
  TLoadComponentEvent AfterLoadComponent() const { return afterLoad_; }
  void SetAfterLoadComponent(const TLoadComponentEvent& handler) { afterLoad_ = handler; }

 protected:
  // The notifications, in this order; each only runs its handler when one is set.
  virtual void DoAfterClose();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoBeforeOpen();
  virtual void DoAfterLoadComponent(QObject* component, const XmlNode& node);
  virtual void DoBeforeLoadComponent(QObject* component, const XmlNode& node);

 private:
  void Open();
  void Close();
  void Drop();

  QString fileName_;
  std::shared_ptr<const XmlDocument> document_;
  TStrings* excludeControls_;
  std::unique_ptr<TLangReader> reader_;
  bool loading_ = false;
  bool requestedActive_ = false;
  TLoadComponentEvent beforeLoad_;
  TLoadComponentEvent afterLoad_;
  TNotifyEvent beforeClose_;
  TNotifyEvent beforeOpen_;
  TNotifyEvent afterOpen_;
  TNotifyEvent afterClose_;
};

// The controller the framework's forms own: the package is named by a class name and found in
// the language folder of the client or server configuration.
class TQmLangController : public TLanguageController {
  Q_OBJECT
  Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)
  Q_PROPERTY(qm::design::TDesignType DesignType READ DesignType WRITE SetDesignType)

 public:
  explicit TQmLangController(TComponent* owner);

  // Another name sets FileName to LangPackageFile(DesignType, name): the package of the
  // language folder, whatever the letter case of its name on disk.
  QString LangPackageName() const { return langPackageName_; }
  void SetLangPackageName(const QString& name);
  // The same with the language folder read before (GetLanguageDir of DesignType), so that a
  // chain of packages reads the configuration once.
  void SetLangPackageName(const QString& name, const QString& languageDir);
  TDesignType DesignType() const { return designType_; }
  void SetDesignType(TDesignType value) { designType_ = value; }

 private:
  QString langPackageName_;
  TDesignType designType_ = dtClient;
};

// Applies the attributes of one element to one component.
class ILangRead {
 public:
  virtual ~ILangRead() = default;
  virtual TComponent* GetComponent() const = 0;
  virtual XmlNode GetNode() const = 0;
  virtual void SetComponent(TComponent* component) = 0;
  virtual void SetNode(const XmlNode& node) = 0;
  // The attribute at the position, or of the name; a missing one is ignored.
  virtual void LoadAttributeAt(int index) = 0;
  virtual void LoadAttributeAt(const QString& name) = 0;
  // Every attribute, in document order.
  virtual void LoadAllAttributes() = 0;
};

// The applier of any component.
class TComponentRead : public ILangRead {
 public:
  TComponentRead(TComponent* component, const XmlNode& node);

  TComponent* GetComponent() const override { return component_; }
  XmlNode GetNode() const override { return node_; }
  void SetComponent(TComponent* component) override { component_ = component; }
  void SetNode(const XmlNode& node) override { node_ = node; }
  void LoadAttributeAt(int index) override;
  void LoadAttributeAt(const QString& name) override;
  void LoadAllAttributes() override;

 protected:
  // Writes one attribute: its name is the property path, its text the value. Failures are
  // ignored.
  virtual void LoadAttribute(const XmlNode& attribute);

 private:
  TComponent* component_;
  XmlNode node_;
};

// A combo box keeps its selected item while its attributes are applied.
class TCustomComboBoxRead : public TComponentRead {
 public:
  using TComponentRead::TComponentRead;
  void LoadAllAttributes() override;
};

// The same for the data-aware combo box of the component pack.
class TwwDBCustomComboBoxRead : public TComponentRead {
 public:
  using TComponentRead::TComponentRead;
  void LoadAllAttributes() override;
};

// Chooses the applier for a component.
class TReaderFactory {
 public:
  static std::shared_ptr<ILangRead> CreateReader(TComponent* component, const XmlNode& node);
};

// Walks a component and the components it owns and applies the package to each.
class TLangReader {
 public:
  explicit TLangReader(std::shared_ptr<const XmlDocument> document);
  virtual ~TLangReader();
  TLangReader(const TLangReader&) = delete;
  TLangReader& operator=(const TLangReader&) = delete;

  // A form (or data module) takes the document element's attributes; a named component that
  // is not excluded takes those of the first element of its name; then every owned component
  // is read in ownership order (also those of an excluded component).
  virtual void ReadComponent(TComponent* component);

  // The reader's own copy of the names to skip.
  void SetExcludeControls(const QStringList& names);
  bool IsExcluded(const QString& name) const;

  TLoadComponentEvent BeforeLoadComponent;
  TLoadComponentEvent AfterLoadComponent;

 protected:
  virtual void DoAfterLoad(TComponent* component, const XmlNode& node);
  virtual void DoBeforeLoad(TComponent* component, const XmlNode& node);

 private:
  void Load(TComponent* component, const XmlNode& node);

  std::shared_ptr<const XmlDocument> document_;
  std::set<QString> excluded_;  // trimmed, lower case
};

// Registers TLoadComponentEvent with the property layer (done by the controller's
// constructor).
void RegisterLanguageEvents();

}  // namespace qm

Q_DECLARE_METATYPE(qm::TLoadComponentEvent)
