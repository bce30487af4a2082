#pragma once

namespace tarnwick {
class TForm1;
}

namespace tarnwick::bench {

// Opens the catalogue the settings name in w and shows w; false when either fails.
bool openShown(TForm1& w);
// Whether the main window is idle: "Ready" shown and its controls enabled again.
bool idle(TForm1& w);
// Pumps events until the main window is idle.
void waitIdle(TForm1& w);
// Times one Preview command until the window is idle again; *firstPaint gets the time
// until the preview first paints a page of this build.
double buildMs(TForm1& w, double* firstPaint);

} // namespace tarnwick::bench
