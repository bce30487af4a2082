// The main window's catalogue choice: the active database, the volume and disk lists
// and the statement composed from them.
#include "ui/MainFormU.h"

#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "core/settings/Registry.h"
#include "core/settings/StoredSettings.h"
#include "setup/SettingsLoad.h"
#include "ui/BusyScope.h"
#include "ui/ColorSwatch.h"
#include "ui/ComboText.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/Pointer.h"
#include "ui/StatusLamp.h"
#include "ui/uSQLBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace tarnwick {

namespace {
void setEntries(QComboBox* box, const QStringList& entries)
{
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(0);
}
} // namespace

bool TForm1::OpenCatalogueAtStart()
{
    ui::busyPointer();
    m_state.activeDatabase = siblingLastDatabase().value_or(QStringLiteral("data.db"));
    edtSQL->setText(statements::initialStatement(m_state.activeDatabase));
    m_state.rememberedZoom = 100;
    LoadSettings();

    QString error;
    if (!FillVolumeList(&error)) {
        // When the settings file kept the catalogue key from being read, say so: the
        // catalogue named here is then only the fallback.
        if (const std::optional<RegProblem> problem = siblingLastDatabaseProblem())
            error += QStringLiteral("\n\nThe catalogue was not taken from the settings: ") + problem->text();
        registry::takeProblems();
        ui::normalPointer();
        hideSplash();
        ui::showError(this, error);
        return false;
    }
    ShowSettingsProblems();
    QuickRep1->applyPage(); // margins and the middle line's place
    StaticText4->setText(refreshPageInformation(m_state));
    Panel2->setColor(toQColor(m_state.backgroundColor));
    Panel3->setColor(toQColor(m_state.fontColor));
    CheckBox2->setChecked(m_state.printDuplicates);
    CheckBox1->setChecked(m_state.sortOnArtist);
    Lamp->setFrame(1);
    ui::normalPointer();
    return true;
}

void TForm1::ShowSettingsProblems()
{
    const QList<RegProblem> problems = registry::takeProblems();
    if (problems.isEmpty())
        return;
    QStringList lines;
    for (const RegProblem& problem : problems)
        lines.append(problem.text());
    hideSplash();
    ui::showMessage(this, QStringLiteral("Some settings could not be read; they take their defaults, and the "
                                         "settings files are left as they are.\n\n") +
                              lines.join(u'\n'));
}

bool TForm1::FillVolumeList(QString* error)
{
    if (!m_catalogue->startVolumes(error))
        return false;
    // "All Volumes" is chosen at once; the volumes follow it.
    setEntries(ComboBox1, {QString::fromLatin1(kAllVolumes)});
    StaticText1->clear();
    m_volumeListPoll->start();
    return true;
}

bool TForm1::volumeListComplete() const
{
    return !m_catalogue->volumesPending();
}

void TForm1::CompleteVolumeList()
{
    if (!m_catalogue->volumesPending())
        return;
    m_volumeListPoll->stop();
    QStringList entries;
    QString error;
    if (!m_catalogue->takeVolumes(&entries, &error)) {
        ui::showError(this, error);
        return;
    }
    // Nothing could change the box meanwhile: it still shows its first entry.
    ComboBox1->addItems(entries.mid(1));
    // A build that ran meanwhile has put its record count there, which stays.
    if (StaticText1->text().isEmpty())
        StaticText1->setText(cdCountText(int(entries.size()) - 1));
}

bool TForm1::FillDiskList()
{
    ui::busyPointer();
    ComboBox3->clear();
    showBusyNow();
    ComboBox3->addItem(QString::fromLatin1(kAllDisks));
    bool ok = true;
    if (showsListedEntry(ComboBox1)) {
        QStringList entries;
        ok = m_catalogue->disks(ComboBox1->currentText(), &entries, nullptr);
        if (ok)
            setEntries(ComboBox3, entries);
    }
    ComboBox3->setCurrentIndex(0);
    Lamp->setFrame(1);
    ui::normalPointer();
    return ok;
}

QString TForm1::ComposeStatement() const
{
    statements::Choice choice;
    choice.allVolumes = showsFirstEntry(ComboBox1);
    choice.volume = ComboBox1->currentText();
    choice.allDisks = showsFirstEntry(ComboBox3);
    choice.disk = ComboBox3->currentText();
    choice.sortOnArtist = m_state.sortOnArtist;
    return m_catalogue->composed(choice);
}

void TForm1::ComboBox1Change()
{
    bool listed = false;
    QString error;
    {
        const auto scope = beginBusy();
        if (!scope->entered())
            return;
        showBusyNow();
        listed = showsFirstEntry(ComboBox1) || FillDiskList();
        if (listed) {
            ComboBox3->setEnabled(!showsFirstEntry(ComboBox1));
            edtSQL->setText(ComposeStatement());
        } else {
            error = Query1->errorString();
        }
        ShowReady();
    }
    if (!listed)
        ui::showError(this, error);
}

void TForm1::ComboBox3Change()
{
    if (ui::BusyScope::isActive())
        return;
    showBusyNow();
    edtSQL->setText(ComposeStatement());
    ShowReady();
}

void TForm1::setActiveDatabaseCaption()
{
    MainCaptionBar->setCaptionText(m_catalogue->caption());
}

bool TForm1::switchToDatabase(const QString& path)
{
    // The new catalogue must be readable before anything changes, so that a file the
    // engine refuses leaves the window on the catalogue it had.
    QStringList entries;
    bool read = false;
    QString error;
    {
        const auto scope = beginBusy();
        if (!scope->entered())
            return false;
        ui::busyPointer();
        read = m_catalogue->switchTo(path, &entries, &error);
        ui::normalPointer();
    }
    if (!read) {
        ui::showError(this, error);
        return false;
    }
    setActiveDatabaseCaption();
    ComboBox1->setUpdatesEnabled(false);
    setEntries(ComboBox1, entries);
    ComboBox1->setUpdatesEnabled(true);
    StaticText1->setText(cdCountText(int(entries.size()) - 1));
    return true;
}

void TForm1::Open1Click()
{
    ui::OpenFileOptions options;
    options.title = QStringLiteral("Select DataBase");
    options.filter = QStringLiteral("MP3 - databases|*db");
    options.showHelpButton = true;
    const QString chosen = ui::getOpenFileName(this, options);
    if (chosen.isEmpty())
        return;
    switchToDatabase(QFileInfo(chosen).absoluteFilePath());
}

void TForm1::SpeedButton1Click()
{
    if (ui::BusyScope::isActive())
        return;
    TfrmSQLSelect builder(this);
    builder.SetDataBaseName(m_state.activeDatabase);
    if (builder.execute() != QDialog::Accepted)
        return;
    // A table other than the active one (compared exactly) is opened as File > Open
    // opens one; when it cannot be read, the command stops there.
    if (builder.GetDataBaseName() != m_state.activeDatabase && !switchToDatabase(builder.GetDataBaseName()))
        return;
    edtSQL->setText(builder.statement());
}

} // namespace tarnwick
