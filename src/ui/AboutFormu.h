#pragma once

#include "ui/AboutBox.h"

namespace tarnwick {

// The main window's about box.
class TfrmAbout : public AboutBox {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

// The main window's About command: a new box, with its lines composed afresh, shown
// modally over parent and destroyed when it closes.
void showMainAbout(QWidget* parent);

} // namespace tarnwick
