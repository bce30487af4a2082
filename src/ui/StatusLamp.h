#pragma once

#include <QWidget>

namespace tarnwick {

// The 16 x 16 status lamp with two frames: 0 busy, 1 ready.
class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget* parent = nullptr);
    int frame() const { return m_frame; }
    void setFrame(int frame);
    QSize sizeHint() const override { return {16, 16}; }

Q_SIGNALS:
    void frameChanged(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_frame = 1;
};

} // namespace tarnwick
