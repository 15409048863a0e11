/*
 * Asks about a file that already exists and passes the pressed button's number back through the
 * shared DOUMEIANSWER.
 */
#include "DOUMEI/DOUMEI.h"

#include "common/shared.h"

void DOUMEI::connectEvents() {
    auto answer = [this](qint16 value) {
        // Stored before the dialog unloads, since ask reads it once showModal returns.
        DOUMEIANSWER = value;
        ui::unload(*this);
    };
    connect(Command1, &QPushButton::clicked, this, [answer] { answer(1); });
    connect(Command2, &QPushButton::clicked, this, [answer] { answer(2); });
    connect(Command3, &QPushButton::clicked, this, [answer] { answer(0); });
}

qint16 DOUMEI::ask(const QString &path) {
    DOUMEI &question = ui::window<DOUMEI>();
    question.Label->setCaption(path);
    question.showModal();
    return DOUMEIANSWER;
}

// Until a button is pressed the answer is "中止".
void DOUMEI::Form_Load() {
    DOUMEIANSWER = 0;
}
