#pragma once

// Windows, their operations and the builder that the layout files use.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "ui/controls.h"
#include "ui/look.h"
#include "ui/twips.h"

class QMenu;

namespace ui {

enum class Border { Sizable, FixedDouble, FixedSingle };

struct WindowProps {
    QString caption;
    Border border = Border::FixedDouble;
    bool controlBox = false;
    bool minButton = false;
    bool maxButton = false;
    const char *icon = nullptr;
    Twips stored = {}; // Left, Top, Width, Height as laid out (outer size)
    int heldWidth = 0; // outer size held in the normal state (sizable windows), twips
    int heldHeight = 0;
    QColor back = {};
};

// The properties of one control in a layout; unset ones keep the kind's own look.
struct Props {
    QString caption = {};
    Font font = Font::Default;
    QColor fore = {};
    QColor back = {};
    bool transparent = false;
    bool centred = false;
    bool border = false;
    const char *picture = nullptr;
    bool extended = false; // several rows selectable
    bool checked = false;
    bool grows = false; // a label that widens with its text
    bool hidden = false;
    bool disabled = false;
    bool keyboard = false; // the window's keyboard button: Enter clicks it
    // What assistive tools call a control that has no label beside it and shows no text of its
    // own; the layout name is never spoken.
    QString accessibleName = {};
    const char *buddy = nullptr; // a label: the layout name of the control it names
    int tab = -1;
};

// An indexed array of menu items with one click handler that receives the index.
class MenuArray : public QObject {
    Q_OBJECT
public:
    MenuArray(QMenu *menu, const char *name);
    // "-" makes a separator, which is a member of the array but does nothing. Each item is
    // named after the array and its index: "FILEITEM(3)".
    void add(int index, const QString &caption);
signals:
    void clicked(int index);

private:
    QMenu *m_menu;
};

class Window : public QMainWindow {
    Q_OBJECT
public:
    explicit Window(const WindowProps &props);

    // The area below the menu bar that holds the controls.
    Surface *client() const { return m_client; }

    void showModeless();
    // Returns once the window has been hidden or destroyed; meanwhile no other window of the
    // program takes input. A window already destroyed, by its own load handler, is not shown.
    void showModal();
    void hideWindow();
    // A disabled window takes no keyboard or mouse input and refuses to close, yet looks as it
    // did; the other windows go on working.
    void disable();
    void enable();
    bool isDisabled() const { return m_disabled; }
    bool isUnloaded() const { return m_unloaded; }

    // Called by window<T>() right after construction: builds the controls, then the load handler.
    void load();
    friend void unload(Window &window);

signals:
    void hiddenOrGone();

protected:
    virtual void createControls() = 0;
    // Ties the controls' events to the window's handlers.
    virtual void connectEvents() {}
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // The close box or the system menu's close; by default the window is unloaded.
    virtual void closeRequested();

    template <class T>
    T *place(QWidget *container, const char *name, Twips at, const Props &props = {}) {
        T *control = new T(container);
        control->setObjectName(QLatin1String(name));
        control->setGeometry(at.toPixels());
        apply(control, at, props);
        return control;
    }
    Line *placeLine(QWidget *container, const char *name, int x1, int y1, int x2, int y2);
    MenuArray *addMenu(const char *titleName, const QString &title, const char *arrayName);

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(QWidget *control, Twips at, const Props &props);
    void finishLayout();
    QSize heldSize() const;
    void snapBack();

    Surface *m_client;
    CommandButton *m_keyboardButton = nullptr;
    QString m_icon; // the picture of the window's icon until it is first shown
    QSize m_held;
    bool m_unloaded = false;
    bool m_disabled = false;
    bool m_placed = false;
    QTimer m_snap;
    int m_snapTries = 0;
    std::vector<std::pair<int, QWidget *>> m_tabs;
    std::vector<std::pair<Label *, const char *>> m_buddies; // resolved once all are placed
};

// Destroy: runs the unload handler, then the window and its contents are gone.
void unload(Window &window);
// End program: stops at once; no unload handler runs and nothing is asked.
void endProgram();
// Process pending window events.
void doEvents();
// Between the files of a run: whether doEvents() is due. A pass over the window system's events
// costs system calls, and a run of quick files would be bound by them: one comes once a
// millisecond while none are waiting, and at once again after a pass that handled some, as a
// pass may take input that only the next one hands over.
bool eventsDue();
// Lets the windows paint, with no input handled: for the middle of a long operation.
void paintEvents();

// A window referred to while it does not exist is created hidden at that moment.
template <class T> T &window() {
    static QPointer<T> instance;
    if (!instance || instance->isUnloaded()) {
        instance = new T;
        instance->load();
    }
    return *instance;
}

} // namespace ui
