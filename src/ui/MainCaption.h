#pragma once

#include <QString>
#include <QWidget>

namespace tarnwick {

// The title strip of the main window: a colour gradient with three texts (company,
// application name, caption) in their own looks. It keeps the window title equal to
// the three texts joined by blanks, and draws the caption text from the window title,
// so what the user sees is always in step with the title.
class MainCaption : public QWidget {
    Q_OBJECT
public:
    explicit MainCaption(QWidget* window, QWidget* parent = nullptr);

    QString companyText() const { return m_company; }
    QString appNameText() const { return m_appName; }
    QString captionText() const { return m_caption; }
    void setCompanyText(const QString& text);
    void setAppNameText(const QString& text);
    void setCaptionText(const QString& text);

    // The window title: company, a blank, application name, a blank, caption; a text
    // that is empty is left out together with its blank.
    static QString composeTitle(const QString& company, const QString& appName, const QString& caption);
    // What the strip draws as caption: the title with everything up to the end of the
    // company text and of the application-name text removed, one leading blank
    // dropped after each removal.
    static QString captionFromTitle(const QString& title, const QString& company, const QString& appName);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTitle();

    QWidget* m_window;
    QString m_company;
    QString m_appName;
    QString m_caption;
};

} // namespace tarnwick
