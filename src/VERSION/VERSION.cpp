#include "VERSION/VERSION.h"

// OK and the control menu's close both unload the window.
void VERSION::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [this] { ui::unload(*this); });
}
