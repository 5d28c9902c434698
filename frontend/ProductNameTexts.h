#pragma once
// The product names of a dialog's form: every caption, label, button and tip that names a product
// by %1..%6 takes the names of the program's OEM binding (CProductNames).

class QWidget;

void ShowProductNames(QWidget& dialog);
