#include "queue/FiltrationQueueForm.h"

FiltrationQueueForm::FiltrationQueueForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("filtrationQueueForm"));
}
