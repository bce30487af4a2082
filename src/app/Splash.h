#pragma once

#include <QWidget>

namespace tarnwick {

// The splash window shown while the program starts: borderless, 260 x 90, centred,
// above other windows, filled by one picture.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace tarnwick
