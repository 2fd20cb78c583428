// A multi-line text box whose vertical scroll bar is a control of its own.
#pragma once

class QPlainTextEdit;
class QScrollBar;

namespace mirvald {

// Hides the text box's own vertical bar and keeps `bar` in step with it both
// ways: range, page, position.
void AttachScrollBar(QPlainTextEdit* memo, QScrollBar* bar);

}  // namespace mirvald
