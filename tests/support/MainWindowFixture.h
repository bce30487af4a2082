#pragma once

#include <memory>

namespace tarnwick {
class TForm1;
}

namespace tarnwick::test {

class TempCatalogue;

// The main window as the program starts it: the catalogue key names the catalogue, the
// catalogue is opened, the window is shown. nullptr when any step fails.
std::unique_ptr<TForm1> startMainWindow(const TempCatalogue& catalogue);

// The window is back in its idle state: status "Ready" and the controls enabled.
bool isIdle(const TForm1& window);

} // namespace tarnwick::test
