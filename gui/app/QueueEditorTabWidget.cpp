/*
 * Gives the tab widget and its bar one private Fusion style, set in the constructor and detached
 * in the destructor.
 */
#include "app/QueueEditorTabWidget.h"

#include "app/QueueEditorTabBar.h"

#include <QStyle>
#include <QStyleFactory>

QueueEditorTabWidget::QueueEditorTabWidget(QWidget* parent, int minimumTabWidth) : QTabWidget(parent)
{
    bar = new QueueEditorTabBar(this, minimumTabWidth);
    setTabBar(bar);
    // setStyle takes no ownership, so the member keeps the style alive. If creation fails, the
    // application's style stays.
    ownStyle.reset(QStyleFactory::create(QStringLiteral("Fusion")));
    if (ownStyle) {
        setStyle(ownStyle.get());
        bar->setStyle(ownStyle.get());
    }
}

QueueEditorTabWidget::~QueueEditorTabWidget()
{
    // The widgets drop their pointer to the style before it goes.
    bar->setStyle(nullptr);
    setStyle(nullptr);
}

int QueueEditorTabWidget::additionalHeight() const { return bar->sizeHint().height() + 4; }
