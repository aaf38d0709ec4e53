/*
 * Builds the widgets of the input page's side panel in code and hands them out as public pointers.
 * setupUi must run first, since the pointers are null until then; it ends by calling
 * retranslateUi, which sets the visible texts. Widgets and layouts belong to their Qt parents, so
 * this class deletes nothing.
 */
#pragma once
// The input page's side panel form: the source's path and bit depth, then
// its EXIF summary.

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

class Ui_inputPageSidePanel {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* inputImageGroupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* fileNameLabel = nullptr;
    QWidget* inputBitDepthWidget = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    // This is the fixed caption. The next member, whose name differs only in the capital D, is the
    // framed label for the value.
    QLabel* inputImageBitdepthLabel = nullptr;
    QLabel* inputImageBitDepthLabel = nullptr;
    QGroupBox* exifGroupBox = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QTextEdit* exifEdit = nullptr;

    void setupUi(QWidget* panel)
    {
        // A name given by the caller is kept.
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("inputPageSidePanel"));
        panel->resize(245, 530);
        // Equal minimum and maximum widths fix the panel at 245 pixels, while its height stays
        // free.
        panel->setMinimumWidth(245);
        panel->setMaximumWidth(245);
        verticalLayout_2 = new QVBoxLayout(panel);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        // A group box passes its font on to its children, so a bold title would make the contents
        // bold too. Setting bold to false explicitly makes the normal font override that; an
        // untouched QFont would still inherit the bold.
        QFont bold;
        bold.setBold(true);
        QFont normal;
        normal.setBold(false);

        inputImageGroupBox = new QGroupBox(panel);
        inputImageGroupBox->setObjectName(QStringLiteral("inputImageGroupBox"));
        inputImageGroupBox->setFont(bold);
        verticalLayout = new QVBoxLayout(inputImageGroupBox);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(4);
        verticalLayout->setContentsMargins(4, 0, 4, 4);
        fileNameLabel = new QLabel(inputImageGroupBox);
        fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
        fileNameLabel->setFixedHeight(22);
        fileNameLabel->setFont(normal);
        fileNameLabel->setFrameShape(QFrame::Panel);
        fileNameLabel->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(fileNameLabel);

        inputBitDepthWidget = new QWidget(inputImageGroupBox);
        inputBitDepthWidget->setObjectName(QStringLiteral("inputBitDepthWidget"));
        // Set on the container, the normal font reaches both labels inside it.
        inputBitDepthWidget->setFont(normal);
        horizontalLayout_4 = new QHBoxLayout(inputBitDepthWidget);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(8);
        horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
        inputImageBitdepthLabel = new QLabel(inputBitDepthWidget);
        inputImageBitdepthLabel->setObjectName(QStringLiteral("inputImageBitdepthLabel"));
        // The Maximum policy keeps the caption no wider than its text, so the value label takes
        // the rest of the row.
        inputImageBitdepthLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        horizontalLayout_4->addWidget(inputImageBitdepthLabel);
        inputImageBitDepthLabel = new QLabel(inputBitDepthWidget);
        inputImageBitDepthLabel->setObjectName(QStringLiteral("inputImageBitDepthLabel"));
        inputImageBitDepthLabel->setFixedHeight(22);
        inputImageBitDepthLabel->setFrameShape(QFrame::Panel);
        inputImageBitDepthLabel->setFrameShadow(QFrame::Sunken);
        inputImageBitDepthLabel->setAlignment(Qt::AlignCenter);
        horizontalLayout_4->addWidget(inputImageBitDepthLabel);
        verticalLayout->addWidget(inputBitDepthWidget);
        verticalLayout_2->addWidget(inputImageGroupBox);

        exifGroupBox = new QGroupBox(panel);
        exifGroupBox->setObjectName(QStringLiteral("exifGroupBox"));
        exifGroupBox->setFont(bold);
        verticalLayout_3 = new QVBoxLayout(exifGroupBox);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(4, 0, 4, 4);
        exifEdit = new QTextEdit(exifGroupBox);
        exifEdit->setObjectName(QStringLiteral("exifEdit"));
        exifEdit->setFont(normal);
        exifEdit->setReadOnly(true);
        // With the scroll bar always present, the width available to the text does not change with
        // its length.
        exifEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        exifEdit->setFixedHeight(140);
        verticalLayout_3->addWidget(exifEdit);
        verticalLayout_2->addWidget(exifGroupBox);

        // The expanding spacer takes up the spare height and so keeps both groups at the top of
        // the panel.
        verticalLayout_2->addItem(new QSpacerItem(20, 171, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // The texts come last because retranslateUi uses the widgets without null checks.
        retranslateUi(panel);
    }

    // Can be called again after a change of language. It also puts the placeholder texts back into
    // the file name and bit depth labels, so the real values have to be set again afterwards.
    void retranslateUi(QWidget* panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("inputPageSidePanel", "Form"));
        inputImageGroupBox->setTitle(QCoreApplication::translate("inputPageSidePanel", "Input Image"));
        fileNameLabel->setText(QCoreApplication::translate("inputPageSidePanel", "file name"));
        inputImageBitdepthLabel->setText(QCoreApplication::translate("inputPageSidePanel", "Bitdepth: "));
        inputImageBitDepthLabel->setText(QCoreApplication::translate("inputPageSidePanel", " 8 bits per channel "));
        exifGroupBox->setTitle(QCoreApplication::translate("inputPageSidePanel", "Image Metadata"));
        exifEdit->setToolTip(QCoreApplication::translate(
            "inputPageSidePanel", "Additional information about image (EXIF and other metadata)"));
    }
};
