#pragma once

#include "ui/AboutBox.h"

namespace tarnwick {

// The SQL builder's about box.
class TfrmAboutSQL : public AboutBox {
    Q_OBJECT
public:
    explicit TfrmAboutSQL(QWidget* parent = nullptr);
};

// The SQL builder's about button: the box is made at the first opening in a run (its
// lines composed then) and shown modally again at every later one, kept on top of
// parent's window. It lasts until the application ends.
void showBuilderAbout(QWidget* parent);

} // namespace tarnwick
