// "InternetExplorer.Application": a browser window as an automation object. The window
// settings (Visible, left, top, height, width, menubar, addressbar, toolbar) are kept as a
// browser started from outside can take none of them; Navigate hands the address to the
// desktop's browser through the platform's URL opener, which starts it without a shell.
#include "platform/Automation.h"
#include "platform/System.h"

#include <QUrl>

namespace {

class WebBrowser final : public qm::AutomationObject {
 public:
  WebBrowser() {
    for (const char* name :
         {"Visible", "left", "top", "height", "width", "menubar", "addressbar", "toolbar"}) {
      const QString key = QString::fromLatin1(name);
      AddProperty(key, [this, key](qm::VariantList&) { return settings_.value(key); },
                  [this, key](const qm::Variant& value, qm::VariantList&) {
                    settings_.insert(key, value);
                  });
    }
    AddMethod(QStringLiteral("Navigate"), [](qm::VariantList& args) -> qm::Variant {
      if (args.empty()) throw qm::EOleException(QStringLiteral("Expected Navigate(url)"));
      const QUrl url(qm::VarToStr(args[0]), QUrl::StrictMode);
      if (!url.isValid() || (url.scheme() != QLatin1String("http") &&
                             url.scheme() != QLatin1String("https")))
        throw qm::EOleException(QStringLiteral("Not a web address: %1").arg(qm::VarToStr(args[0])));
      if (!qm::ShellOpen(url.toString(QUrl::FullyEncoded)))
        throw qm::EOleException(QStringLiteral("No browser opened %1").arg(url.toString()));
      return qm::Variant();
    });
  }

 private:
  QHash<QString, qm::Variant> settings_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) qm::Dispatch* CreateWebBrowser(
    const char16_t* progId) {
  if (!progId || QString::fromUtf16(progId).compare(QStringLiteral("InternetExplorer.Application"),
                                                     Qt::CaseInsensitive) != 0)
    return nullptr;
  return new WebBrowser();
}
