#pragma once

#include <memory>

namespace tarnwick {
class TForm1;
}

namespace tarnwick::test {

class TempCatalogue;

// The main window as the program starts it: the catalogue key names the catalogue, the
// catalogue is opened, the window is shown and its volume list and printers have arrived.
// nullptr when any step fails.
std::unique_ptr<TForm1> startMainWindow(const TempCatalogue& catalogue);

// Lets the window's messages run until its volume list has arrived, as a user who looks
// at the window before using it would (at most a few seconds). False when it has not.
bool waitForVolumeList(TForm1& window);

// Lets the window's messages run until the printers it asked for at start are known (at
// most a few seconds).
bool waitForPrinters(TForm1& window);

// The window is back in its idle state: status "Ready" and the controls enabled.
bool isIdle(const TForm1& window);

} // namespace tarnwick::test
