#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class LineEditEx;
class QToolButton;

// A folder field: a line edit and a "..." button that opens the folder
// chooser. While no folder is set and the field is idle it shows a red
// hint. checkDirs validates a set of fields before a dialog is accepted,
// creating missing folders, and returns the message to show.
class DirEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DirEdit(QWidget* parent = nullptr);
    // The line edit outlives this part of the object and may still lose its
    // focus while it goes: nothing of it may reach this object any more.
    ~DirEdit() override;

    // The folder trimmed of white space, without a final "/".
    QString dir() const;
    void setDir(const QString& dir);
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }
    void setEditEnabled(bool enabled);
    bool editEnabled() const { return m_editEnabled; }
    void setEditFocus();

    LineEditEx* edit() const { return m_edit; }
    QToolButton* browseButton() const { return m_browseButton; }
    // The folder as typed or chosen.
    QString dirText() const { return m_dirText; }

    // Empty when every enabled field names a folder that exists or could be
    // created; otherwise the lines that name the unspecified fields (by
    // their tool tips) and the folders that could not be created.
    static QString checkDirs(const QList<DirEdit*>& edits);
    static QString checkDir(DirEdit* edit);

    // Set directly by the owner.
    QString caption;
    QString defaultDir;

signals:
    void dirChanged();

public slots:
    void onButtonClicked();
    void onTextEdited(const QString& text);
    void onEditFocusChanged();
    void onEditDragEnterCntChanged();

private:
    void updateEdit();

    QString m_dirText;
    QString m_emptyText;
    LineEditEx* m_edit = nullptr;
    QToolButton* m_browseButton = nullptr;
    QColor m_normalTextColor;
    bool m_editEnabled = true;
};
