// What stands in for the system's printer dialog: sets up the printer (a PDF file in the
// tests) and says whether to print. Windows that print keep one, empty unless a test sets it.
#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace orvanex {

using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;

}  // namespace orvanex
