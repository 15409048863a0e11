#include "ui/textbox.h"

#include <QValidator>

namespace ui {

namespace {
// The text box's text becomes a name or a path, which must not hold U+0000-U+001F or U+007F.
// The line edit takes the cleaned text before it reports any change.
class SingleLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override {
        qsizetype kept = 0;
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            char16_t c = input[i].unicode();
            if (c < 0x20 || c == 0x7f) {
                if (i < pos)
                    --cursor;
                continue;
            }
            input[kept++] = input[i];
        }
        input.truncate(kept);
        pos = cursor;
        return Acceptable;
    }
};
} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) {
    setValidator(new SingleLine(this));
}

} // namespace ui
