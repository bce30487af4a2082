// Save Report As: the inlay of the last build saved as a text, CSV, HTML, spreadsheet
// or word-processor file. The statement of that build runs again; every track line it
// lays out goes to the file.
#include "ui/MainFormU.h"

#include "report/InlayExport.h"
#include "report/export/ExportWriter.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/Pointer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

namespace tarnwick {

namespace {
const QString kSaveFilter = QStringLiteral("Textfiles (*.txt)|*.txt|CSV-Files (*.csv)|*.csv|HTML-Files (*.htm, "
                                           "*.html)|*.html;*.htm|Excel-files (*.xls)|*.xls|Word-files (*.doc)|*.doc");

} // namespace

QString TForm1::proposedExportName() const
{
    if (ComboBox1->currentIndex() <= 0)
        return QStringLiteral("All Volumes");
    if (ComboBox3->currentIndex() > 0)
        return QStringLiteral("Volume") + ComboBox1->currentText() + QStringLiteral("Disk") + ComboBox3->currentText();
    return QStringLiteral("Volume") + ComboBox1->currentText();
}

void TForm1::exportReport(ExportFormat format)
{
    if (ui::BusyScope::isActive())
        return; // one long step at a time

    ui::SaveFileOptions dialog;
    dialog.title = QStringLiteral("Save Report");
    dialog.filter = kSaveFilter;
    dialog.filterEntry = int(format) + 1;
    dialog.fileName = proposedExportName();
    dialog.extension = exportExtension(format); // for a name typed without one
    const QString fileName = ui::getSaveFileName(this, dialog);
    if (fileName.isEmpty())
        return;

    // The whole file or none: an existing file is replaced only once the new one is complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ui::showError(this, QStringLiteral("Cannot create the file %1: %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return;
    }
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(format);
    BuildOutcome outcome = BuildOutcome::Failed;
    QString error;
    {
        const auto scope = beginBusy();
        if (!scope->entered())
            return;
        showBusyNow();
        StaticText5->setText(QStringLiteral("Busy..."));
        ui::busyPointer();
        m_pendingRecord = -1;
        outcome = exportInlay(*QuickRep1, *Query1, m_lastStatement, *writer, file, *this, &error);
        flushBuildStatus(); // the zoom field keeps the artist of the last line written
        MainCaptionBar->setAppNameText(QStringLiteral("CD - Tarnwick"));
        ui::normalPointer();
        ShowReady();
    }
    if (outcome == BuildOutcome::Built && !file.commit()) {
        outcome = BuildOutcome::Failed;
        error = file.errorString();
    }
    switch (outcome) {
    case BuildOutcome::Built: break;
    case BuildOutcome::Failed:
        file.cancelWriting();
        ui::showError(
            this,
            QStringLiteral("The file %1 could not be written: %2").arg(QDir::toNativeSeparators(fileName), error));
        return;
    case BuildOutcome::Cancelled:
        file.cancelWriting();
        ui::showMessage(this, QStringLiteral("The export was cancelled; nothing was saved."));
        return;
    }
    if (m_state.beep)
        QApplication::beep();
    ui::showMessage(this, QStringLiteral("Report saved as ") + QDir::toNativeSeparators(fileName));
}

void TForm1::Textfile1Click()
{
    exportReport(ExportFormat::Text);
}

void TForm1::CSVFile1Click()
{
    exportReport(ExportFormat::Csv);
}

void TForm1::HTMLFile1Click()
{
    exportReport(ExportFormat::Html);
}

void TForm1::ExcelFile1Click()
{
    exportReport(ExportFormat::Excel);
}

void TForm1::WordFile1Click()
{
    exportReport(ExportFormat::Word);
}

} // namespace tarnwick
