/*
 * Shows RENAMEDIR in Label8, or Dir1's path when it is empty.
 */
#include "common/shared.h"

#include "RENAME/Form1.h"
#include "ui/window.h"

void SHOWRENAMEDIR() {
    Form1 &form = ui::window<Form1>();
    form.Label8->setCaption(RENAMEDIR.isEmpty() ? form.Dir1->path() : RENAMEDIR);
}
