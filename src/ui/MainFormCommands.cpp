// The main window's option toggles, colours, picture import, view toggles and the
// rebuild rule. Every option change runs: new value, mirror, store, recompose the
// statement, rebuild rule; a step a command has no part in is skipped.
#include "ui/MainFormU.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "ui/ColorSwatch.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

namespace tarnwick {

namespace {
// Each pair is a description and its patterns, with '|' separating descriptions from patterns and
// entries.
const QString kPictureFilter = QStringLiteral("Picture files|*.bmp;*.wmf;*.ico;*.jpg|Bitmaps (*.bmp)|*.bmp|Jpeg "
                                              "(*.jpg)|*.jpg|Windows metafile (*.wmf)|*.wmf|All files (*.*)|*.*");
}

// The option goes to the machine-wide program key. On failure it shows the error and returns
// false, so callers stop before recomposing or rebuilding.
bool TForm1::storeOption(const QString& name, bool value)
{
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    if (key.writeBool(name, value))
        return true;
    ui::showError(this, writeFailureMessage(name), key.lastError());
    return false;
}

// The colour is stored as a 32-bit integer, using RgbColor's own value.
bool TForm1::storeColor(const QString& name, RgbColor value)
{
    RegKey key(RegRoot::LocalMachine, kProgramKey);
    if (key.writeInteger(name, qint32(value)))
        return true;
    ui::showError(this, writeFailureMessage(name), key.lastError());
    return false;
}

// promptMode 1 asks before rebuilding the preview and mode 2 rebuilds it without asking.
void TForm1::ApplyRebuildRule()
{
    switch (m_state.promptMode) {
    case 1:
        if (ui::askQuestion(this, QStringLiteral("Options changed"), QStringLiteral("Rebuild the preview?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes)
            PreviewClick();
        break;
    case 2: PreviewClick(); break;
    default: // 0, and any other value: never
        break;
    }
}

// The check box and the menu item both mirror the new value, so the command agrees whichever of
// the two started it. The in-memory value stays changed even when storing it fails.
void TForm1::sortOptionChanged(bool value)
{
    m_state.sortOnArtist = value;
    CheckBox1->setChecked(value);
    Gridlines1->setChecked(value);
    if (!storeOption(QStringLiteral("SortOnArtist"), value))
        return;
    edtSQL->setText(ComposeStatement());
    ApplyRebuildRule();
}

// Duplicates do not enter the statement, so no recompose follows the store.
void TForm1::duplicatesOptionChanged(bool value)
{
    m_state.printDuplicates = value;
    CheckBox2->setChecked(value);
    PrintDuplicates1->setChecked(value);
    if (!storeOption(QStringLiteral("PrintDuplicates"), value))
        return;
    ApplyRebuildRule();
}

void TForm1::CheckBox1Click()
{
    // While the splash window is up a click changes only the box itself.
    if (m_splash)
        return;
    sortOptionChanged(CheckBox1->isChecked());
}

void TForm1::Gridlines1Click()
{
    sortOptionChanged(Gridlines1->isChecked()); // the menu has inverted its mark already
}

void TForm1::CheckBox2Click()
{
    if (m_splash)
        return;
    duplicatesOptionChanged(CheckBox2->isChecked());
}

void TForm1::PrintDuplicates1Click()
{
    duplicatesOptionChanged(PrintDuplicates1->isChecked());
}

void TForm1::MakePrettyNames1Click()
{
    m_state.prettyNames = MakePrettyNames1->isChecked();
    if (!storeOption(QStringLiteral("PrettyNames"), m_state.prettyNames))
        return;
    edtSQL->setText(ComposeStatement());
    ApplyRebuildRule();
}

void TForm1::WordWrap1Click()
{
    m_state.wordWrap = WordWrap1->isChecked();
    if (!storeOption(QStringLiteral("WordWrap"), m_state.wordWrap))
        return;
    edtSQL->setText(ComposeStatement());
    ApplyRebuildRule();
}

// A cancelled dialog returns an invalid colour and leaves everything as it was. The accepted
// colour becomes the starting colour of the next dialog.
void TForm1::chooseColor(bool background)
{
    const QColor chosen = ui::getColor(this, m_lastChosenColor);
    if (!chosen.isValid())
        return;
    m_lastChosenColor = chosen;
    const RgbColor value = fromQColor(chosen);
    (background ? m_state.backgroundColor : m_state.fontColor) = value;
    if (!storeColor(background ? QStringLiteral("BackGroundColor") : QStringLiteral("FontColor"), value))
        return;
    (background ? Panel2 : Panel3)->setColor(toQColor(value));
    ApplyRebuildRule();
}

void TForm1::Panel2Click()
{
    chooseColor(true);
}

void TForm1::Panel3Click()
{
    chooseColor(false);
}

void TForm1::Importpicture1Click()
{
    ui::OpenFileOptions options;
    options.title = QStringLiteral("Select jewel case picture");
    options.filter = kPictureFilter;
    const QString chosen = ui::getOpenFileName(this, options);
    if (chosen.isEmpty())
        return;
    // Used until the program ends; the stored picture is not changed.
    m_state.backgroundPicturePath = chosen;
    ApplyRebuildRule();
}

// The three view commands share applyViewMarks, which reads the menu marks.
void TForm1::Toolbar2Click()
{
    applyViewMarks();
}

void TForm1::SQL1Click()
{
    applyViewMarks();
}

void TForm1::PrinterPageInfo1Click()
{
    applyViewMarks();
}

void TForm1::Exit1Click()
{
    // close() goes through the window's normal close handling.
    close();
}

} // namespace tarnwick
