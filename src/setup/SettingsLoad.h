#pragma once

#include "core/MainState.h"
#include "core/settings/StoredSettings.h"

namespace tarnwick {

struct InstalledPrinters;

// The stored settings applied to the shared state as the start-up load does it: each
// absent value at its default, the paper format applied, the printer and picture rules.
// Returns the printer line's text.
QString applyStoredSettings(MainState& state, const StoredSettings& stored, const InstalledPrinters& printers);

// The page gets a report paper size: its landscape length and width, Default and Custom
// keeping the page's.
void setPagePaper(MainState& state, int reportPaperSize);

// "Paperformat: A4 (210x297 mm) " for the state's page, with the user's decimal
// separator; the page is turned to landscape as the line is written.
QString refreshPageInformation(MainState& state);

} // namespace tarnwick
