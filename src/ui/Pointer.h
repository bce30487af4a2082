#pragma once

namespace tarnwick::ui {

// The program-wide mouse pointer, set rather than stacked: busyPointer() shows the
// hourglass until normalPointer(), however often either is called.
void busyPointer();
void normalPointer();

} // namespace tarnwick::ui
