/*
 * Shows a report text as pages in a dialog. Pages cuts the text into pages_ once, in the
 * constructor. ShowPage puts one page into the read-only text box and updates the page label.
 * Print and ExportPdf paint all of pages_ through PaintPages, onto a printer or an A4 PDF.
 */
#include "peers/QueueManagerC/ReportViewer.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::queuemanager {

namespace {

// Draws pages one after another on a paint device that starts a page with `newPage`.
template <typename Device>
void PaintPages(Device& device, const QStringList& pages) {
  QPainter painter(&device);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(9);
  painter.setFont(font);
  // The viewport is read once, so every page is drawn into the same rectangle with the same
  // 9-point fixed font.
  const QRect area = painter.viewport();
  for (int i = 0; i < pages.size(); ++i) {
    // A new page is started before every page but the first, so N pages give N sheets with no
    // trailing blank one.
    if (i > 0) device.newPage();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, pages[i]);
  }
}

}  // namespace

QStringList ReportViewer::Pages(const QString& report) {
  QStringList pages;
  // The text is split at form feeds first, then every 50 lines: a 120-line sheet gives pages of
  // 50, 50 and 20 lines.
  for (const QString& sheet : report.split(QChar(0x0C))) {
    const QStringList lines = sheet.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); i += kLinesPerPage)
      pages << lines.mid(i, kLinesPerPage).join(QLatin1Char('\n'));
  }
  while (pages.size() > 1 && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

ReportViewer::ReportViewer(const QString& title, const QString& report, QWidget* parent)
    : QDialog(parent), pages_(Pages(report)) {
  setObjectName(QStringLiteral("frmReportViewer"));
  setWindowTitle(title);
  // The dialog frees itself when closed, which matches OpenReport creating it with new and keeping
  // no pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 620);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* previous = new QPushButton(QStringLiteral("上一页"), this);
  auto* next = new QPushButton(QStringLiteral("下一页"), this);
  auto* print = new QPushButton(QStringLiteral("打印..."), this);
  auto* pdf = new QPushButton(QStringLiteral("导出 PDF..."), this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  pageLabel_ = new QLabel(this);
  // The page buttons step by one and rely on the clamp in ShowPage, so a click at the first or
  // last page shows the same page again.
  connect(previous, &QPushButton::clicked, this, [this] { ShowPage(current_ - 1); });
  connect(next, &QPushButton::clicked, this, [this] { ShowPage(current_ + 1); });
  connect(print, &QPushButton::clicked, this, [this] { Print(); });
  connect(pdf, &QPushButton::clicked, this, [this] { AskExport(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{previous, next, pageLabel_})
    buttons->addWidget(w);
  buttons->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{print, pdf, close}) buttons->addWidget(w);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(text_);
  // This call must come after text_ and pageLabel_ are created, since ShowPage writes to both.
  ShowPage(0);
}

void ReportViewer::ShowPage(int index) {
  if (pages_.isEmpty()) return;
  // Out-of-range indexes are clamped: with 3 pages, -1 shows page 0 and 5 shows page 2.
  current_ = std::clamp(index, 0, PageCount() - 1);
  text_->setPlainText(pages_[current_]);
  // The label reads one-based: the first page shows as 1 of PageCount.
  pageLabel_->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(current_ + 1).arg(PageCount()));
}

bool ReportViewer::ExportPdf(const QString& path) const {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setTitle(windowTitle());
  PaintPages(writer, pages_);
  return QFileInfo::exists(path);
}

void ReportViewer::Print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  // A cancelled print dialog paints nothing.
  if (dialog.exec() == QDialog::Accepted) PaintPages(printer, pages_);
}

void ReportViewer::AskExport() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出 PDF"),
                                                    windowTitle() + QStringLiteral(".pdf"),
                                                    QStringLiteral("PDF (*.pdf)"));
  // A cancelled file dialog gives an empty path and nothing is exported; the answer of ExportPdf
  // is not used here.
  if (!path.isEmpty()) ExportPdf(path);
}

}  // namespace qm::queuemanager
