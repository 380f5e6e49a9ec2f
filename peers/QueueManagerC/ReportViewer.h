// The report viewer: a job's report as pages a person reads, with page buttons, print and
// export to PDF.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

namespace qm::queuemanager {

class ReportViewer final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLinesPerPage = 50;

  ReportViewer(const QString& title, const QString& report, QWidget* parent = nullptr);

  // The report cut into pages: at form feeds, and every kLinesPerPage lines.
  static QStringList Pages(const QString& report);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int CurrentPage() const { return current_; }
  void ShowPage(int index);
  // Writes every page to a PDF file; false when it cannot be written.
  Q_INVOKABLE bool ExportPdf(const QString& path) const;

 private:
  void Print();
  void AskExport();

  QStringList pages_;
  int current_ = 0;
  QPlainTextEdit* text_ = nullptr;
  QLabel* pageLabel_ = nullptr;
};

}  // namespace qm::queuemanager
