#pragma once

// The fonts a test sees. Every test runs with FONTCONFIG_FILE set to the suite's own
// fonts.conf (tests/support/TestFonts.cmake), which shows fontconfig the Liberation faces,
// DejaVu Sans and Droid Sans Fallback and nothing of the machine's font folders. A test
// that needs another set of fonts, for a program it starts say, writes a fonts.conf of its
// own with writeFontConfig and hands it to the child as FONTCONFIG_FILE.

#include <QString>
#include <QStringList>

namespace tarnwick::test {

// The fonts.conf the tests run with (in the build tree).
QString suiteFontConfig();

// The font files the suite's fonts.conf shows, as real paths (the links resolved), sorted.
QStringList suiteFontFiles();

// Writes <folder>/fonts.conf showing exactly fontFiles, through links in <folder>/fonts,
// with its font cache in <folder>/fontconfig-cache, and the suite's rules (metric aliases,
// generic families, hinting). Writes nothing outside folder, which must exist. Returns the
// path of the new fonts.conf; an empty string, with the reason in *error, when a font
// file is missing, two have the same name, or a file cannot be written.
QString writeFontConfig(const QString& folder, const QStringList& fontFiles, QString* error = nullptr);

} // namespace tarnwick::test
