#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QFrame;
class QLabel;

// A sunken panel with a label naming the current file (a device noise
// profile or a filter preset) and a small navigate button that opens a
// menu of a folder's files of one extension, with sub-menus for
// sub-folders. Choosing a file reports its absolute path.
class FileNameEditWithPopup : public QWidget
{
    Q_OBJECT

public:
    explicit FileNameEditWithPopup(QWidget* parent = nullptr);

    // With showEmpty false the label shows the file's name (without the
    // listed extension) and the tool tip its path; modified adds " *".
    void setFileName(const QString& path, bool showEmpty, bool modified);
    void setCustomText(const QString& text, const QString& toolTip);
    void setEmptyText(const QString& text);
    void setEmptyToolTip(const QString& toolTip);
    void setNavigateButtonIcon(const QString& name);

    QLabel* fileNameLabel() const { return m_fileNameLabel; }
    QAbstractButton* navigateButton() const { return m_navigateButton; }
    bool showsEmpty() const { return m_showEmpty; }
    bool isCustom() const { return m_isCustom; }

    // Set directly by the owner: the listed files' extension without the
    // dot, and the tool tip shown when the folder holds none ("%1": the
    // folder).
    QString extension;
    QString noFilesMessage;

signals:
    void beforeShowMenu(QString& folder);
    void fileSelected(const QString& path);

public slots:
    void onNavigateButtonClicked();
    void onStylistStyleChanged();

private:
    void createNavigateButton();
    void updateLabel();

    QFrame* m_fileNameFrame = nullptr;
    QLabel* m_fileNameLabel = nullptr;
    QAbstractButton* m_navigateButton = nullptr;
    QString m_text;
    QString m_toolTip;
    QString m_emptyText;
    QString m_emptyToolTip;
    bool m_showEmpty = true;
    bool m_isCustom = false;
};
