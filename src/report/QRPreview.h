#pragma once

#include <QAbstractScrollArea>

namespace tarnwick {

// The preview control that shows the report's pages. Until a report has been built
// it shows the empty preview area.
class QRPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit QRPreview(QWidget* parent = nullptr);
};

} // namespace tarnwick
