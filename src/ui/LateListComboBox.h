#pragma once

#include <QComboBox>

#include <functional>

namespace tarnwick::ui {

// A combo box whose list may still be arriving after the window is shown: before its
// list can be opened or stepped through (the popup, keys, the wheel), beforeUse runs
// and completes it, so nobody ever picks from a list that is not whole.
class LateListComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforeUse;

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void complete();
};

} // namespace tarnwick::ui
