#pragma once

#include "core/MainState.h"
#include "report/InlayBuild.h"
#include "report/InlayReport.h"
#include "report/engine/PageStore.h"
#include "report/export/ExportWriter.h"
#include "setup/PrinterList.h"
#include "ui/PreviewNavigation.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class QToolButton;
class QFrame;
class QFileDevice;
class QKeyEvent;
template <typename T> class QFutureWatcher;

namespace tarnwick {

class CatalogueChoice;
struct InstalledPrinters;
struct OptionsApplied;
struct OptionsChoice;
class CatalogueQuery;
class ColorSwatch;
namespace ui {
class BusyScope;
}
class FormPlacement;
class MainCaption;
class PagePreview;
class StatusLamp;

// The main window: volume and disk choice, SQL box, preview area and status area.
// Its controls carry the fixed names of the window's layout as member names and as
// object names.
class TForm1 : public QMainWindow, private InlayObserver {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    MainState& state() { return m_state; }
    const MainState& state() const { return m_state; }
    CatalogueQuery& query() { return *Query1; }
    InlayReport& inlay() { return *QuickRep1; }
    PageStore& pages() { return *m_pages; }

    // Start-up: the splash window to remove once this window is on screen.
    void SetSplash(QWidget* splash);
    QWidget* splash() const { return m_splash; }
    void hideSplash();

    // Opens the catalogue at start: active database, initial statement, settings
    // load, volume list. Returns false when the catalogue cannot be read; the engine's
    // error has then been shown and the program ends.
    bool OpenCatalogueAtStart();
    // Reads every setting into the window (part of the catalogue open at start).
    void LoadSettings();
    // Lines of the settings files that could not be read, in one message.
    void ShowSettingsProblems();

    // The input lock: false locks the lists, preview, group boxes, tool bar and menus;
    // true releases them.
    void EnableControls(bool enable);
    // Busy indication: lamp frame 0 with the hourglass, lamp frame 1 with the normal pointer.
    void ShowBusy();
    void ShowReady();

    // The composed statement for the current volume, disk and sort option.
    QString ComposeStatement() const;
    // Fills the volume list from the active database. On failure shows nothing and
    // returns false with the engine's message in *error. The catalogue is opened and the
    // volume statement checked here; its records are read off the window's thread and
    // fill the list once they are all there, and at the latest before the list is opened
    // or stepped through (CompleteVolumeList()). Long work may start before: it needs no
    // more than the list's first entry, which is chosen meanwhile.
    bool FillVolumeList(QString* error);
    // Waits for the volume list's records, when they are still coming, and fills it.
    void CompleteVolumeList();
    // The volume list holds every volume (no records still coming).
    bool volumeListComplete() const;
    // The printers that the start asked the print server for have arrived (or the server
    // ran out of time): the printer line and the printer index are set.
    bool printersKnown() const { return m_printersKnown; }
    // Fills the disk list for the volume list's choice; false when the engine refused
    // the disk statement (its message is in query().errorString()).
    bool FillDiskList();

    // The preview build.
    void Build();
    // After a print run: beep, page 1 shown.
    void QuickRep1AfterPrint();
    // Long work runs inside one busy scope that locks this window (and the others
    // given) first; nullptr-free: the scope reports whether it was entered.
    std::unique_ptr<ui::BusyScope> beginBusy(const QList<QWidget*>& alsoLocked = {});
    // The statement the last build ran (printing runs it again).
    QString lastBuildStatement() const { return m_lastStatement; }
    // Esc: cancels a running build and returns to the state without preview.
    void FormKeyDown(int key);

public Q_SLOTS:
    // Printing (MainFormPrint.cpp)
    void PrintClick();
    // Save Report As (MainFormExport.cpp)
    void Textfile1Click();
    void CSVFile1Click();
    void HTMLFile1Click();
    void ExcelFile1Click();
    void WordFile1Click();
    void PDFFile1Click();

    // Setup dialogs (MainFormSetup.cpp)
    void PageSetup1Click();
    void SetupClick();
    void Options1Click();

    // Help and the about box (MainFormHelp.cpp)
    void Contents1Click();
    void Index1Click();
    void About1Click();

    void PreviewClick();
    void QRPreview1PageAvailable(tarnwick::PageStore::State state);

    // Option toggles, colours, picture and view toggles (MainFormCommands.cpp)
    void CheckBox1Click();
    void Gridlines1Click();
    void CheckBox2Click();
    void PrintDuplicates1Click();
    void MakePrettyNames1Click();
    void WordWrap1Click();
    void Panel2Click();
    void Panel3Click();
    void Importpicture1Click();
    void Toolbar2Click();
    void SQL1Click();
    void PrinterPageInfo1Click();
    void Exit1Click();

    // Navigation and zoom (MainFormNavigation.cpp)
    void ZoomStepClick(int step);
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomToFitClick();
    void ZoomtoWidth1Click();
    void NextPageClick();
    void PrevPageClick();
    void FirstPage1Click();
    void LastPage1Click();
    void btnZoomClick();
    void btnArrowClick();
    void QRPreview1MouseDown(Qt::MouseButton button);
    void StaticText2MouseDown(Qt::MouseButton button);
    void StaticText3MouseDown(Qt::MouseButton button);
    void QRPreview1MouseWheelDown();
    void QRPreview1MouseWheelUp();
    void ComboBox1Change();
    void ComboBox3Change();
    void Open1Click();
    void SpeedButton1Click();
    void SplashTimerTimer();
    void LampFrameChanged(int frame);
    void PopupMenu2Popup();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void buildSelectionArea();
    void buildStatusArea();
    void buildMenus();
    void buildToolBar();
    void connectCommands();
    // The printer line and index at start (MainFormPrinters.cpp). The window does not
    // wait for the print server: the question runs on a thread of its own, and its
    // answer sets the line and the index when it comes, by the printer check of the
    // window's creation or, once the settings are loaded, by the printer rule of the
    // stored Printer value. Until then the printer index is -2 and the line keeps its
    // form value.
    void askPrintersAtStart();
    void startPrintersAnswered(const InstalledPrinters& printers);
    // The commands that need the printers (Print, Page Setup, Options, Printer Setup)
    // wait for the start's answer first, in a busy scope; false when Esc stopped the wait.
    bool waitForStartPrinters(const QList<QWidget*>& alsoLocked = {});
    // Asks the print server for its printers again, with the window live; false when it
    // still does not answer.
    bool askPrintServerAgain();
    // The installed printers, asked off this window's thread with the windows locked
    // (this one and those given) but painting; not answered after a few seconds counts
    // as a silent print server.
    InstalledPrinters askPrintersServed(const QList<QWidget*>& alsoLocked = {});
    // The file name the save dialog proposes: "All Volumes", "Volume" + volume, or
    // "Volume" + volume + "Disk" + disk, with "-" for each path separator or NUL in the values.
    QString proposedExportName() const;
    void exportReport(ExportFormat format);
    // Writes the file's bytes to the device; on a failure *fileFailed tells whether the
    // device refused them (otherwise the statement, or the build of its result, failed).
    using ReportWrite = std::function<BuildOutcome(QFileDevice&, ui::BusyScope&, QString* error, bool* fileFailed)>;
    // The steps every Save Report As command shares: the save dialog on the filter entry,
    // the extension for a name typed without one, the busy scope around write, the whole
    // file or none, and the messages (naming the file only when the file failed).
    void saveReport(int filterEntry, const QString& extension, const ReportWrite& write);
    BuildOutcome writeReportPdf(QFileDevice& file, ui::BusyScope& scope, QString* error, bool* fileFailed);
    QString m_saveNotice; // what the last saved file's writer had to say (missing characters)
    // A confirmed options dialog: the stored values become the window's and the report's.
    void applyOptions(const OptionsChoice& choice, const OptionsApplied& applied);
    void applyViewMarks();
    void SelectArrowPointer();
    void SelectZoomPointer();
    void setActiveDatabaseCaption();
    bool switchToDatabase(const QString& path);
    void enablePageCommands();
    // The rebuild rule: never, ask, or at once, as the prompt mode says.
    void ApplyRebuildRule();
    // Writes one option value; on failure shows the store's message and returns false.
    bool storeOption(const QString& name, bool value);
    bool storeColor(const QString& name, RgbColor value);
    void sortOptionChanged(bool value);
    void duplicatesOptionChanged(bool value);
    void chooseColor(bool background);
    // Menu shortcuts act for the whole window, before the focused control.
    bool handleShortcut(QKeyEvent* key);
    // The key runs one of the window's menu commands.
    bool isCommandKey(const QKeyEvent& key) const;
    void takeOverShortcuts();
    bool handleMouse(QObject* watched, QEvent* event);
    void navigate(std::optional<PreviewNavigation::Fields> (PreviewNavigation::*command)());
    void navigate(const std::function<std::optional<PreviewNavigation::Fields>()>& command);
    void returnToNoPreview();
    void finishBuildState(bool finished);
    void flushBuildStatus();

    // Rendering progress, shown at most every few milliseconds while a build runs.
    void statementStarted() override;
    void recordsFound(qint64 count) override;
    void trackLineMade(const QString& artist, qint64 recordNumber) override;
    void betweenRecords() override;
    bool cancelRequested() const override;
    void pageEnded(int pageCount) override;
    void pictureProblem(const QString& message) override;
    // Esc or a close while long work runs: the build and the running statement stop.
    void cancelLongWork();

public:
    // Shows the busy lamp and its text at once, without letting other messages run.
    void showBusyNow();

private:
public:
    // Tool bar and areas
    QToolBar* ToolBar1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QFrame* Panel4 = nullptr;
    PagePreview* QRPreview1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    MainCaption* MainCaptionBar = nullptr;

    // Selection area
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QLabel* Label4 = nullptr;
    ColorSwatch* Panel2 = nullptr;
    QLabel* Label5 = nullptr;
    ColorSwatch* Panel3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtSQL = nullptr;
    QToolButton* SpeedButton1 = nullptr;

    // Status area
    QLabel* StaticText1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText5 = nullptr;
    StatusLamp* Lamp = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText4 = nullptr;

    // Menus
    QMenu* File1 = nullptr;
    QMenu* SaveReportAs1 = nullptr;
    QAction *Open1 = nullptr, *Textfile1 = nullptr, *CSVFile1 = nullptr, *HTMLFile1 = nullptr, *ExcelFile1 = nullptr,
            *WordFile1 = nullptr, *PDFFile1 = nullptr, *Importpicture1 = nullptr, *Preview1 = nullptr,
            *PageSetup1 = nullptr, *PrinterSettings1 = nullptr, *Print1 = nullptr, *Exit1 = nullptr;
    QMenu* Settings1 = nullptr;
    QAction *Gridlines1 = nullptr, *PrintDuplicates1 = nullptr, *MakePrettyNames1 = nullptr, *WordWrap1 = nullptr,
            *BackGroundColor1 = nullptr, *FontColor1 = nullptr, *Options1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Zoom1 = nullptr;
    QAction *Toolbar2 = nullptr, *SQL1 = nullptr, *PrinterPageInfo1 = nullptr, *ZoomtoWidth1 = nullptr,
            *Zoomtofit1 = nullptr, *Zoom101 = nullptr, *Zoom102 = nullptr, *N3 = nullptr, *FirstPage1 = nullptr,
            *PreviousPage1 = nullptr, *NextPage1 = nullptr, *LastPage1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction *Contents1 = nullptr, *Index1 = nullptr, *About1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction *Toolbar3 = nullptr, *SQL2 = nullptr, *PageandPrinterInfo1 = nullptr;

    // Tool bar buttons
    QToolButton *btnArrow = nullptr, *btnZoom = nullptr, *PrevPage = nullptr, *NextPage = nullptr, *ZoomIn = nullptr,
                *ZoomOut = nullptr, *ZoomToFit = nullptr, *Preview = nullptr, *Print = nullptr, *Setup = nullptr,
                *ToolButton3 = nullptr;

    QTimer* SplashTimer = nullptr;
    QTimer* m_volumeListPoll = nullptr; // looks now and then whether the volume list is there

private:
    MainState m_state;
    std::unique_ptr<CatalogueQuery> Query1;
    std::unique_ptr<CatalogueChoice> m_catalogue;
    std::unique_ptr<PreviewNavigation> m_navigation;
    std::unique_ptr<FormPlacement> FormStorage1;
    std::unique_ptr<InlayReport> QuickRep1;
    PageStore* m_pages = nullptr;
    QMenu* m_selectionPopup = nullptr;
    QColor m_lastChosenColor = Qt::black; // the colour dialog opens with the colour last chosen in it
    int m_wheelRemainder = 0;
    QElapsedTimer m_sinceStatus;
    QString m_pendingArtist;
    QString m_lastStatement;
    bool m_printServerSilent = false; // no printer is known because the print server did not answer
    // The start's question for the printers, its watcher and what it gave.
    std::unique_ptr<PrinterQuestion> m_startPrinters;
    QFutureWatcher<InstalledPrinters>* m_startPrintersWatch = nullptr;
    bool m_printersKnown = false;
    InstalledPrinters m_startAnswer;
    // What the settings load left for the printer rule to apply once the printers are known.
    bool m_settingsLoaded = false;
    std::optional<int> m_storedPrinter;
    bool m_storedPaperFormat = false;
    const QEvent* m_lastKey = nullptr;
    QPointer<QWidget> m_lastKeyReceiver;
    qint64 m_pendingRecord = -1;
    bool m_recordsFound = false; // the statement of the current run returned its result
    QPointer<QWidget> m_splash;
    QPointer<QWidget> m_focusBeforeLock;
    QCursor m_zoomCursor;
};

} // namespace tarnwick
