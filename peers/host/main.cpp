// exgr-host: the host shell. Loads a job module, hands it the host's automation object, has the
// module's controller create and show the job form, waits until the form is gone and prints the
// job outcome. Without a display it runs offscreen: it passes the option values given on the
// command line, lets the form press OK by itself (--run) and prints the job identifier.
// Before the form is created the user logs in at the application server (not in local mode,
// where the server's object runs in this process): the password comes from --password-file,
// else QMX_PASSWORD, else the terminal; the session ticket goes to the form's connection
// through the host object. A refused login ends the host ("Login=failed <reason>").
#include "module/DLLBaseCtrller.h"
#include "peers/appserver/PasswordInput.h"
#include "peers/host/HostObject.h"
#include "platform/Automation.h"
#include "platform/System.h"
#include "platform/widgets/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using qm::Variant;
using qm::VarArrayOf;

struct HostState {
  bool destroyed = false;
  QEventLoop* loop = nullptr;
};

void OnNotify(void* data, std::int32_t code, qm::TDLLBaseController*) {
  auto* state = static_cast<HostState*>(data);
  std::printf("notify 0x%x\n", static_cast<unsigned>(code));
  std::fflush(stdout);
  if (code == qm::kNotifyFormDestroy) {
    state->destroyed = true;
    if (state->loop) state->loop->quit();
  }
}

// Without a display nobody can answer a dialog: each message is printed ("Message=<text>",
// line breaks as "\n") and answered the cautious way: a question with Cancel or No, any other
// message with its first button; a modal form is cancelled.
class HeadlessDialogs final : public qm::DialogService {
 public:
  qm::TModalResult ShowMessageDialog(const qm::MessageDialogRequest& request) override {
    QString text = request.Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::printf("Message=%s\n", qPrintable(text));
    std::fflush(stdout);
    for (const qm::TMsgDlgBtn cautious : {qm::mbCancel, qm::mbNo})
      if (request.Buttons & cautious) return qm::ModalResultOf(cautious);
    const std::vector<qm::TMsgDlgBtn> buttons = qm::ButtonsOf(request.Buttons);
    return buttons.empty() ? qm::mrOk : qm::ModalResultOf(buttons.front());
  }
  qm::TModalResult ShowModalForm(qm::TCustomForm&) override { return qm::mrCancel; }
};

// Without a display the web report's browser window is nobody's to see: its address is
// printed ("WebReport=<url>") for whoever runs the host.
class HeadlessBrowser final : public qm::AutomationObject {
 public:
  HeadlessBrowser() {
    for (const char* name :
         {"Visible", "left", "top", "height", "width", "menubar", "addressbar", "toolbar"})
      AddProperty(QString::fromLatin1(name), [](qm::VariantList&) { return Variant(); },
                  [](const Variant&, qm::VariantList&) {});
    AddMethod(QStringLiteral("Navigate"), [](qm::VariantList& args) -> Variant {
      std::printf("WebReport=%s\n", qPrintable(qm::VarToStr(args.at(0))));
      std::fflush(stdout);
      return Variant();
    });
  }
};

bool NoDisplay() {
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
         qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// External parameters by name: [names, settings], names[i] = [caption, component name].
Variant NamedValues(const QStringList& settings) {
  Variant names = qm::VarArrayCreate(0, static_cast<int>(settings.size()) - 1);
  Variant values = qm::VarArrayCreate(0, static_cast<int>(settings.size()) - 1);
  for (int i = 0; i < settings.size(); ++i) {
    const QString name = settings[i].section(QLatin1Char('='), 0, 0).trimmed();
    names[i] = VarArrayOf({QString(), name});
    values[i] = settings[i].section(QLatin1Char('='), 1);
  }
  return VarArrayOf({names, values});
}

// Clicks a button of the form as the user would, through its push button; false when the
// form has no such button.
bool PressButton(qm::TDLLBaseController& controller, const QString& name) {
  QWidget* form = QWidget::find(static_cast<WId>(controller.GetFormHandle()));
  QWidget* control = form ? form->findChild<QWidget*>(name) : nullptr;
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button && control) button = control->findChild<QAbstractButton*>();
  if (button) {
    button->click();
    return true;
  }
  if (control) {  // a speed button draws itself: a left click on its middle
    const QPointF middle = QRectF(control->rect()).center();
    const QPointF global = control->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
    return true;
  }
  std::fprintf(stderr, "the form has no button %s\n", qPrintable(name));
  return false;
}

// The recipients text of the completion notice, as the recipients dialog would leave it.
void SetRecipients(qm::TDLLBaseController& controller, const QString& text) {
  QWidget* form = QWidget::find(static_cast<WId>(controller.GetFormHandle()));
  if (!form || form->metaObject()->indexOfProperty("NotifyRecipients") < 0 ||
      !form->setProperty("NotifyRecipients", text))
    std::fprintf(stderr, "the form takes no recipients\n");
}

// The runs the period set on the form would make, as the form lists them.
void PrintPreview(qm::TDLLBaseController& controller, int count) {
  QWidget* form = QWidget::find(static_cast<WId>(controller.GetFormHandle()));
  QString lines;
  if (!form || !QMetaObject::invokeMethod(form, "PreviewRuns", Q_RETURN_ARG(QString, lines),
                                          Q_ARG(int, count))) {
    std::fprintf(stderr, "the form cannot preview its runs\n");
    return;
  }
  std::printf("%s\n", qPrintable(lines));
  std::fflush(stdout);
}

void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Host shell for EXGR05C job modules"));
  parser.addHelpOption();
  parser.addOptions({
      {"module", "Module library to load.", "path"},
      {"user", "User identifier.", "id", "DS"},
      {"company", "Company identifier.", "id", "DEMO"},
      {"database", "Database name.", "name", "DEMODB"},
      {"messages", "Message catalog file.", "path"},
      {"file-list", "Update list handed to the module by GetFileList.", "path"},
      {"product", "Product identifier.", "number", "3"},
      {"set", "Option value by component name (name=value); repeatable.", "name=value"},
      {"run", "Press OK with the given values (the module submits the job)."},
      {"cancel", "Press the form's Cancel button once it is shown and the values are passed."},
      {"press", "Press a button of the form (btnPeriod, ...) before the values are passed; "
                "repeatable.", "name"},
      {"recipients", "The completion notice's recipients text, as the recipients dialog "
                     "leaves it, after the buttons were pressed.", "xml"},
      {"query", "Press the direct query (btnQuery) once the values are passed."},
      {"design", "Press report design (btnDesign) once the values are passed."},
      {"web-report", "Press the web report (btnWebDesign) once the values are passed."},
      {"preview", "Print the next N runs of the period set on the form, without submitting.",
       "N"},
      {"screenshot", "Save a picture of the form after it was shown.", "file"},
      {"page", "Show this page of the form (tsOption2, tsPeriodOption, ...) before the "
                "screenshot.", "name"},
      {"report-picture", "Save a picture of the report viewer once a report was opened.",
       "file"},
      {"close", "Close the form once shown and the values are passed (automatic offscreen)."},
      {"short-params", "Create the form with only four creation parameters."},
      {"appserver",
       "Application server of the host's services (default: the client configuration's).",
       "host:port"},
      {"password-file", "File whose first line is the user's password for the login (else "
                        "QMX_PASSWORD, else it is asked on the terminal).", "file"},
  });
}

// The data source of the host's services: the --appserver option, else the client
// configuration's first server.
qm::host::HostDataSourcePtr ServicesSource(const QCommandLineParser& parser) {
  if (!parser.isSet("appserver")) return qm::host::HostDataSource::FromClientConfiguration();
  const QString value = parser.value("appserver");
  const int colon = value.lastIndexOf(QLatin1Char(':'));
  return std::make_shared<qm::host::HostDataSource>(value.left(colon),
                                                    value.mid(colon + 1).toInt());
}

// Logs the user in at the application server of the services; false, with the reason
// printed, when that fails. Local mode needs no login; without any source of a password the
// host goes on without a session, which only a server trusting its local callers accepts.
bool LogIn(const qm::host::HostDataSourcePtr& source, const QCommandLineParser& parser) {
  if (source->Local() || source->Address().isEmpty()) return true;
  const QString user = parser.value("user");
  if (!parser.isSet("password-file") && qEnvironmentVariableIsEmpty(qm::kPasswordVariable) &&
      !::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "no password for %s: going on without a session\n", qPrintable(user));
    return true;
  }
  QString why;
  const std::optional<QByteArray> password = qm::ReadPassword(
      {parser.value("password-file"), QStringLiteral("Password of %1: ").arg(user), false}, &why);
  try {
    if (!password) throw qm::EOleError(why);
    source->Login(user, parser.value("company"), *password);
  } catch (const qm::Exception& e) {
    std::printf("Login=failed %s\n", qPrintable(e.Message()));
    return false;
  }
  std::printf("Login=ok\n");
  std::fflush(stdout);
  return true;
}

// The user's new system messages (completion notices of jobs), each shown as a
// message; a host without a reachable server has none to show.
void ShowNewMessages(const qm::host::HostDataSourcePtr& source, const QString& user) {
  try {
    for (const QString& text : qm::host::NewMessages(source, user)) qm::ShowMessage(text);
  } catch (const qm::Exception& e) {
    std::fprintf(stderr, "no messages: %s\n", qPrintable(e.Message()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (NoDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Offscreen, asked for or for want of a display, the host runs without anyone at it.
  const bool unattended = QGuiApplication::platformName() == QLatin1String("offscreen");
  if (unattended) {
    qm::SetDialogService(std::make_unique<HeadlessDialogs>());
    qm::RegisterAutomationClass(QStringLiteral("InternetExplorer.Application"),
                                [](const QString&) { return qm::DispatchPtr(new HeadlessBrowser()); });
  }
  QCommandLineParser parser;
  AddOptions(parser);
  parser.process(app);

  const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  // The current generation's module, else the earlier generation's.
  QString modulePath = parser.value("module");
  if (modulePath.isEmpty()) {
    modulePath = folder + QStringLiteral("EXGR05C.so");
    if (!QFileInfo::exists(modulePath)) modulePath = folder + QStringLiteral("earlier/EXGR05C.so");
  }
  QString error;
  std::unique_ptr<qm::Library> module = qm::Library::Load(modulePath, &error);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(modulePath), qPrintable(error));
    return 2;
  }
  auto getController = reinterpret_cast<TGetControllerFunction>(module->Symbol("GetController"));
  if (!getController) {
    std::fprintf(stderr, "%s exports no GetController\n", qPrintable(modulePath));
    return 2;
  }

  const QString messages = parser.isSet("messages") ? parser.value("messages")
                                                    : folder + QStringLiteral("messages.txt");
  const qm::host::HostDataSourcePtr services = ServicesSource(parser);
  services->SetUser(parser.value("user"));
  if (!LogIn(services, parser)) return 1;
  ShowNewMessages(services, parser.value("user"));
  auto host = std::make_shared<qm::host::HostObject>(qm::host::MessageCatalog::Load(messages),
                                                     parser.value("product").toInt(),
                                                     parser.value("file-list"), services);
  QWidget mainWindow;
  mainWindow.setWindowTitle(QStringLiteral("EXGR05C host"));
  mainWindow.resize(640, 400);
  if (!unattended) mainWindow.show();

  HostState state;
  int exitCode = 0;
  {
    std::unique_ptr<qm::TDLLBaseController> controller(getController());
    controller->HostObject = Variant(qm::DispatchPtr(host));
    controller->OnNotify = {&OnNotify, &state};

    Variant params = VarArrayOf({parser.value("user"), parser.value("company"),
                                 parser.value("database"),
                                 static_cast<int>(mainWindow.winId()), QStringLiteral("host")});
    if (parser.isSet("short-params"))
      params = VarArrayOf({params[0], params[1], params[2], params[3]});
    const std::int32_t created = controller->CreateForm(params);
    std::printf("CreateForm=%d\n", created);
    if (created == 0) {
      Variant info;
      if (controller->GetFormInfo(info) == 0 && info.IsArray()) {
        QStringList fields;
        for (int i = 0; i < info.CellCount(); ++i) fields << qm::VarToStr(info.Cell(i));
        std::printf("FormInfo=%s\n", qPrintable(fields.join(QLatin1Char(','))));
      }
      controller->SetFormVisible(1);
      QCoreApplication::processEvents();
      if (QWidget* form = QWidget::find(static_cast<WId>(controller->GetFormHandle())))
        std::printf("Caption=%s\n", qPrintable(form->windowTitle()));
      for (const QString& name : parser.values("press")) PressButton(*controller, name);
      if (parser.isSet("recipients")) SetRecipients(*controller, parser.value("recipients"));
      QCoreApplication::processEvents();
      const QStringList settings = parser.values("set");
      if (!settings.isEmpty()) {
        const Variant inner = VarArrayOf({true, NamedValues(settings)});
        const std::int32_t passed = parser.isSet("run")
                                        ? controller->RunWithParams(VarArrayOf({Variant(), inner}))
                                        : controller->PassParams(5, inner);
        std::printf("%s=%d\n", parser.isSet("run") ? "RunWithParams" : "PassParams", passed);
      }
      QCoreApplication::processEvents();
      const std::pair<const char*, const char*> reportWays[] = {
          {"query", "btnQuery"}, {"design", "btnDesign"}, {"web-report", "btnWebDesign"}};
      for (const auto& [option, button] : reportWays)
        if (parser.isSet(option) && !state.destroyed)
          PressButton(*controller, QString::fromLatin1(button));
      QCoreApplication::processEvents();
      if (parser.isSet("preview") && !state.destroyed)
        PrintPreview(*controller, parser.value("preview").toInt());
      if (parser.isSet("cancel") && !state.destroyed)
        PressButton(*controller, QStringLiteral("btnCancel"));
      QCoreApplication::processEvents();
      if (parser.isSet("report-picture")) {
        bool saved = false;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String("frmReportViewer") && w->isVisible())
            saved = w->grab().save(parser.value("report-picture"));
        std::printf("ReportPicture=%s\n", saved ? "saved" : "none");
      }
      if (parser.isSet("page") && !state.destroyed) {
        QWidget* form = QWidget::find(static_cast<WId>(controller->GetFormHandle()));
        QWidget* page = form ? form->findChild<QWidget*>(parser.value("page")) : nullptr;
        QWidget* pages = page ? page->parentWidget() : nullptr;
        while (pages && pages->metaObject()->indexOfProperty("ActivePage") < 0)
          pages = pages->parentWidget();
        if (!pages || !pages->setProperty("ActivePage", QVariant::fromValue(page)))
          std::fprintf(stderr, "the form has no page %s\n", qPrintable(parser.value("page")));
        QCoreApplication::processEvents();
      }
      if (parser.isSet("screenshot") && !state.destroyed) {
        if (QWidget* form = QWidget::find(static_cast<WId>(controller->GetFormHandle())))
          form->grab().save(parser.value("screenshot"));
      }
    }
    // Posted requests (a failed initialisation closes the form) arrive with the event loop.
    QCoreApplication::processEvents();
    if (!state.destroyed && created == 0 && (unattended || parser.isSet("close")))
      controller->FreeForm();
    if (!state.destroyed) {
      // A form whose initialisation failed closes itself from the event loop; a host does not
      // wait for it forever.
      QEventLoop loop;
      state.loop = &loop;
      if (created != 0)
        QTimer::singleShot(10000, &loop, [&] { controller->FreeForm(); });
      loop.exec();
      state.loop = nullptr;
    }
    std::printf("ResultCode=%d\nResultValue=%s\n", controller->ResultCode,
                qPrintable(qm::VarToStr(controller->ResultValue)));
    exitCode = created == 0 ? 0 : 1;
  }
  return exitCode;
}
