/*
 * Returns the form widget's size hint, or an invalid QSize before there is one.
 */
#include "recorder/DialogBar.h"

QSize CDialogBar::BarSize() const { return GetWidget() ? GetWidget()->sizeHint() : QSize(); }
