/*
 * Ties the Preview button to the page's auto-preview in both directions, and connects neither when
 * the page is not a PreviewPage.
 */
#include "editor/PreviewPageToolbar.h"

#include "editor/PreviewPage.h"

PreviewPageToolbar::PreviewPageToolbar(QWidget* parent) : CommonToolbar(parent) { setupUi(this); }

void PreviewPageToolbar::connectToEditorForm()
{
    CommonToolbar::connectToEditorForm();
    auto* owner = qobject_cast<PreviewPage*>(page);
    if (!owner)
        return;
    connect(previewButton, &QAbstractButton::clicked, owner, &PreviewPage::setAutoPreviewEnabled);
    // setChecked does not emit clicked, so the two connections cannot feed each other.
    connect(owner, &PreviewPage::autoPreviewEnabledToggled, previewButton, &QAbstractButton::setChecked);
}
