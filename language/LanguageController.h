// Language packages: XML files, one per form class, that replace the texts of a form and its
// components at run time and hold message texts by key.
#pragma once

#include "language/LangCommon.h"
#include "platform/Errors.h"
#include "platform/widgets/Classes.h"
#include "platform/widgets/Component.h"

#include <memory>

namespace qm {

QM_DECLARE_EXCEPTION(LanguageControllerError, Exception);

class TLangReader;

// Opens a package file and applies it to components through its reader.
class TLanguageController : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)

 public:
  explicit TLanguageController(TComponent* owner);
  ~TLanguageController() override;

  QString FileName() const;
  void SetFileName(const QString& fileName);
  bool Active() const;
  void SetActive(bool value);
  // The reader of an open package; raises LanguageControllerError "No active LanguageController!".
  TLangReader* GetReader();
};

// The controller the framework's forms own: the package is named by a class name.
class TQmLangController : public TLanguageController {
  Q_OBJECT
  Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)
  Q_PROPERTY(qm::design::TDesignType DesignType READ DesignType WRITE SetDesignType)

 public:
  explicit TQmLangController(TComponent* owner);
  QString LangPackageName() const;
  void SetLangPackageName(const QString& name);
  TDesignType DesignType() const;
  void SetDesignType(TDesignType value);
};

// Walks a component and the components it owns and applies the package to each.
class TLangReader {
 public:
  virtual ~TLangReader();
  virtual void ReadComponent(TComponent* component);
};

}  // namespace qm
