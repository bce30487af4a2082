// The setup commands: page setup, options and printer selection. Each opens its dialog
// anew; after OK the page information line is written again and the rebuild rule runs.
#include "ui/MainFormU.h"

#include "setup/PaperFormats.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "ui/BusyScope.h"
#include "ui/ColorSwatch.h"
#include "ui/Pointer.h"
#include "ui/options.h"
#include "ui/pagesetup.h"
#include "ui/prnselect.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tarnwick {

InstalledPrinters TForm1::askPrintersServed(const QList<QWidget*>& alsoLocked)
{
    // The print server may take its time or never answer: the question runs on a thread
    // of its own while this window keeps painting.
    PrinterQuestion question;
    {
        const auto scope = beginBusy(alsoLocked);
        if (scope->entered()) {
            ui::busyPointer();
            // Esc stops waiting: the printers are then not known, as when nobody answers.
            scope->waitUntil([&] { return question.isAnswered(); }, kPrinterQueryTimeoutMs);
            ui::normalPointer();
        }
    }
    if (!question.isAnswered()) {
        question.giveUp();
        return question.result();
    }
    InstalledPrinters printers = question.result();
    if (printers.answered)
        m_printServerSilent = false;
    return printers;
}

void TForm1::SetupClick()
{
    if (ui::BusyScope::isActive() || !waitForStartPrinters())
        return;
    TPrinterSelect::Hooks hooks;
    hooks.askPrinters = [this] {
        QList<QWidget*> dialogs;
        if (auto* dialog = findChild<TPrinterSelect*>())
            dialogs.append(dialog);
        return askPrintersServed(dialogs);
    };
    hooks.apply = [this](int printerIndex, const QString& printerLine) {
        m_state.printerIndex = printerIndex;
        StaticText6->setText(printerLine);
    };
    hooks.waitServed = [this](QWidget* dialog, const std::function<bool()>& done) {
        const auto scope = beginBusy({dialog});
        if (scope->entered())
            scope->waitUntil(done, -1, ui::BusyScope::Wait::ThroughCancel);
    };
    TPrinterSelect form(m_state.printerIndex, std::move(hooks), this);
    form.execute();
}

void TForm1::PageSetup1Click()
{
    if (ui::BusyScope::isActive() || !waitForStartPrinters())
        return;
    TForm3 form(m_state, this);
    if (form.execute() != QDialog::Accepted)
        return;
    QuickRep1->applyPage();
    StaticText4->setText(refreshPageInformation(m_state));
    ApplyRebuildRule();
}

void TForm1::Options1Click()
{
    if (ui::BusyScope::isActive() || !waitForStartPrinters())
        return;
    TfrmOptions::Host host;
    host.zoomPointer = btnZoom->isChecked();
    host.pagePrintView = PrinterPageInfo1->isChecked();
    host.toolbarView = Toolbar2->isChecked();
    host.sqlView = SQL1->isChecked();
    host.askPrinters = [this] {
        QList<QWidget*> dialogs;
        if (auto* dialog = findChild<TfrmOptions*>())
            dialogs.append(dialog);
        return askPrintersServed(dialogs);
    };
    host.apply = [this](const OptionsChoice& choice, const OptionsApplied& applied) { applyOptions(choice, applied); };
    TfrmOptions form(m_state, std::move(host), this);
    if (form.execute() != QDialog::Accepted)
        return;
    ApplyRebuildRule(); // the page information line was written by the apply
}

void TForm1::applyOptions(const OptionsChoice& c, const OptionsApplied& applied)
{
    // Colours, font, the menu marks and the working values, in the order the main window
    // and the report take them.
    m_state.backgroundColor = c.backGroundColor;
    m_state.fontColor = c.fontColor;
    m_state.fontName = c.font;
    m_state.fontSize = c.fontSize;
    MakePrettyNames1->setChecked(c.prettyNames);
    m_state.prettyNames = c.prettyNames;
    PrintDuplicates1->setChecked(c.printDuplicates);
    WordWrap1->setChecked(c.wordWrap);
    m_state.wordWrap = c.wordWrap;
    Gridlines1->setChecked(c.sortOnArtist);
    m_state.leadingBlanks = c.numberOfSpaces;
    Panel2->setColor(toQColor(c.backGroundColor));
    Panel3->setColor(toQColor(c.fontColor));
    CheckBox2->setChecked(c.printDuplicates);
    m_state.printDuplicates = c.printDuplicates;
    CheckBox1->setChecked(c.sortOnArtist);
    if (m_state.sortOnArtist != c.sortOnArtist) {
        m_state.sortOnArtist = c.sortOnArtist;
        edtSQL->setText(ComposeStatement()); // as a click on the box does, without a rebuild
    }
    m_state.headerHeightMm = c.topMargin;
    m_state.footerHeightMm = c.bottomMargin;
    m_state.promptMode = c.promptMode;
    Toolbar2->setChecked(c.toolbar);
    m_state.beep = c.beep;
    SQL1->setChecked(c.sql);
    m_state.lineNumbering = c.lineNumbering;
    PrinterPageInfo1->setChecked(c.pagePrint);
    m_state.backgroundPicturePath = c.backGroundPicture ? c.backGroundPictureName : QString();
    m_state.centrePicture = c.centerBackGroundPicture;

    if (applied.printersKnown) {
        if (applied.printer.isEmpty()) {
            StaticText6->setText(QString::fromLatin1(kNoPrinterInstalled));
            m_state.printerIndex = -2;
        } else {
            StaticText6->setText(u' ' + applied.printer);
            m_state.printerIndex = c.printer;
        }
    }
    m_state.middleLineVisible = c.printLine;
    m_state.wheelScrolls = !c.wheelZoom;
    m_state.wheelFactor = c.wheelFactor;
    applyViewMarks();
    if (c.pointer)
        SelectZoomPointer();
    else
        SelectArrowPointer();

    // The page: paper, then the margins and the middle line's place.
    setPagePaper(m_state, applied.paperSize);
    if (m_state.printerIndex != -2)
        m_state.printerPaperSize = m_state.reportPaperSize;
    m_state.marginRight = c.right;
    m_state.marginBottom = c.bottom;
    m_state.marginLeft = c.left;
    m_state.marginTop = c.top;
    QuickRep1->applyPage();
    // The line tells the page as it is now, also after a double click on a printer that
    // the dialog's Cancel then leaves in force.
    StaticText4->setText(refreshPageInformation(m_state));
}

} // namespace tarnwick
