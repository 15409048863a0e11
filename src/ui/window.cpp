#include "ui/window.h"

#include "ui/drivelist.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <qguiapplication_platform.h>
#include <utility>

namespace ui {

namespace {
// The frame and menu bar that the laid-out outer sizes of sizable windows count in.
constexpr int LaidOutBorder = 4;
constexpr int LaidOutCaption = 20;
constexpr int LaidOutMenuBar = 19;

Qt::WindowFlags flagsFor(const WindowProps &p) {
    Qt::WindowFlags flags = (p.border == Border::Sizable ? Qt::Window : Qt::Dialog) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (p.controlBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (p.minButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (p.maxButton)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Tells the X11 window manager that a window with a fixed border has no resize function and no
// resize handles: Qt's Motif hints always offer both. The property is written with the X
// connection's own library, which Qt's X11 platform has loaded.
void forbidResizeOnX11(QWindow *window, Qt::WindowFlags flags) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    struct Cookie {
        unsigned int sequence;
    };
    struct AtomReply {
        std::uint8_t responseType, pad0;
        std::uint16_t sequence;
        std::uint32_t length, atom;
    };
    using InternAtom = Cookie (*)(xcb_connection_t *, std::uint8_t, std::uint16_t, const char *);
    using InternAtomReply = AtomReply *(*)(xcb_connection_t *, Cookie, void **);
    using ChangeProperty =
        Cookie (*)(xcb_connection_t *, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint8_t, std::uint32_t, const void *);
    static const auto internAtom =
        reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "xcb_intern_atom"));
    static const auto internAtomReply =
        reinterpret_cast<InternAtomReply>(dlsym(RTLD_DEFAULT, "xcb_intern_atom_reply"));
    static const auto changeProperty =
        reinterpret_cast<ChangeProperty>(dlsym(RTLD_DEFAULT, "xcb_change_property"));
    if (!internAtom || !internAtomReply || !changeProperty)
        return;
    xcb_connection_t *connection = x11->connection();
    static constexpr char Name[] = "_MOTIF_WM_HINTS";
    AtomReply *reply =
        internAtomReply(connection, internAtom(connection, 0, sizeof Name - 1, Name), nullptr);
    if (!reply)
        return;
    const std::uint32_t atom = reply->atom;
    std::free(reply);

    enum : std::uint32_t {
        Functions = 1,
        Decorations = 2,
        FuncMove = 4,
        FuncMinimize = 8,
        FuncMaximize = 16,
        FuncClose = 32,
        DecorBorder = 2,
        DecorTitle = 8,
        DecorMenu = 16,
        DecorMinimize = 32,
        DecorMaximize = 64,
    };
    std::uint32_t functions = FuncMove, decorations = DecorBorder | DecorTitle;
    if (flags & Qt::WindowCloseButtonHint)
        functions |= FuncClose;
    if (flags & Qt::WindowSystemMenuHint)
        decorations |= DecorMenu;
    if (flags & Qt::WindowMinimizeButtonHint) {
        functions |= FuncMinimize;
        decorations |= DecorMinimize;
    }
    if (flags & Qt::WindowMaximizeButtonHint) {
        functions |= FuncMaximize;
        decorations |= DecorMaximize;
    }
    const std::uint32_t hints[5] = {Functions | Decorations, functions, decorations, 0, 0};
    constexpr std::uint8_t Replace = 0;
    changeProperty(connection, Replace, std::uint32_t(window->winId()), atom, atom, 32, 5, hints);
}

// Controls take the program's colours and their own, never their container's: a frame's
// colours and font are its own and do not pass to the lists inside it.
void setColours(QWidget *w, const QColor &fore, const QColor &back) {
    QPalette pal = QApplication::palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            auto group = QPalette::ColorGroup(g);
            auto role = QPalette::ColorRole(r);
            pal.setColor(group, role, pal.color(group, role));
        }
    if (fore.isValid())
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            // Disabled text keeps the greyed colour.
            pal.setColor(QPalette::Active, role, fore);
            pal.setColor(QPalette::Inactive, role, fore);
        }
    if (back.isValid())
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            pal.setColor(QPalette::All, role, back);
    w->setPalette(pal);
}

// What a disabled window refuses: all input, pointer moves (and so the hints) included.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

MenuArray::MenuArray(QMenu *menu, const char *name) : QObject(menu), m_menu(menu) {
    setObjectName(QLatin1String(name));
}

void MenuArray::add(int index, const QString &caption) {
    QAction *action =
        caption == QLatin1String("-") ? m_menu->addSeparator() : m_menu->addAction(caption);
    action->setObjectName(QStringLiteral("%1(%2)").arg(objectName()).arg(index));
    if (!action->isSeparator())
        connect(action, &QAction::triggered, this, [this, index] { emit clicked(index); });
}

Window::Window(const WindowProps &p) : QMainWindow(nullptr, flagsFor(p)), m_client(new Surface) {
    setWindowTitle(p.caption);
    if (p.icon)
        m_icon = QStringLiteral(":/pictures/") + QLatin1String(p.icon);
    m_client->setObjectName(QStringLiteral("client"));
    m_snap.setSingleShot(true);
    connect(&m_snap, &QTimer::timeout, this, &Window::snapBack);
    setColours(m_client, {}, p.back);
    setCentralWidget(m_client);
    if (p.heldWidth > 0) {
        // The held outer size counts a frame and menu bar of the sizes above; keep the client
        // area it implies and let the window manager's frame and the menu bar add their own.
        m_held = QSize(px(p.heldWidth) - 2 * LaidOutBorder,
                       px(p.heldHeight) - 2 * LaidOutBorder - LaidOutCaption - LaidOutMenuBar);
        m_client->setMinimumSize(m_held);
    } else {
        // The dialogs' stored heights leave no room for the bottom row of their controls once
        // a frame is taken off, so the stored size is their client area.
        m_client->setFixedSize(p.stored.toPixels().size());
        // A fixed border: the window manager is told that this is the only size.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    move(px(p.stored.left), px(p.stored.top));
}

void Window::load() {
    // Windows loaded within this one (the start-up's hidden ones) read the drives with it.
    const DriveList::Together together;
    createControls();
    connectEvents();
    finishLayout();
    if (m_held.isValid())
        resize(heldSize());
    Form_Load();
}

void Window::apply(QWidget *c, Twips at, const Props &p) {
    c->setFont(ui::font(p.font));
    setColours(c, p.fore, p.back);
    // Check boxes stand on their frame's own colour, so leaving them unfilled changes nothing
    // but keeps one from covering the caption of the overlapping box below it.
    if (p.back.isValid() && !p.transparent && !qobject_cast<CheckBox *>(c))
        c->setAutoFillBackground(true);

    if (auto *label = qobject_cast<Label *>(c)) {
        label->setGrowsWithText(p.grows);
        label->setAlignment((p.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        if (!p.transparent && !p.back.isValid()) {
            // An opaque label stands on the platform's window colour.
            label->setBackgroundRole(QPalette::Base);
            label->setAutoFillBackground(true);
        }
        // A label keeps its size whatever it shows, unless it grows with its text; a fixed
        // size also spares a layout request on every change of its caption.
        if (!p.grows)
            label->setFixedSize(at.toPixels().size());
        if (p.border) {
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
            label->setLineWidth(1);
        }
        label->setCaption(p.caption);
    } else if (auto *frame = qobject_cast<Frame *>(c)) {
        frame->setTitle(p.caption);
    } else if (auto *button = qobject_cast<QAbstractButton *>(c)) {
        button->setText(p.caption);
        if (auto *check = qobject_cast<CheckBox *>(c))
            check->setChecked(p.checked);
        if (auto *push = qobject_cast<CommandButton *>(c)) {
            push->setAutoDefault(false);
            if (p.keyboard)
                m_keyboardButton = push;
        }
    } else if (auto *text = qobject_cast<TextBox *>(c)) {
        text->setText(p.caption);
    } else if (auto *picture = qobject_cast<Picture *>(c)) {
        if (p.picture)
            picture->setPicture(QStringLiteral(":/pictures/") + QLatin1String(p.picture));
    } else if (qobject_cast<QComboBox *>(c) && !p.back.isValid()) {
        // Drop-down lists show their entry on the list colour, not on the button face.
        QPalette pal = c->palette();
        pal.setColor(QPalette::Button, pal.color(QPalette::Base));
        c->setPalette(pal);
    } else if (auto *list = qobject_cast<ListView *>(c)) {
        list->setExtendedSelection(p.extended);
    } else if (auto *strip = qobject_cast<ToolbarStrip *>(c)) {
        strip->setFocusPolicy(Qt::TabFocus);
    }
    // Assistive tools hear a control by the name a person would use: labels, buttons and check
    // boxes by their caption, drop-down lists by their entry and the label that names them, a
    // text box or list by the caption of its label, anything else by the accessible name its
    // layout row gives. The layout name stays its objectName, which no assistive tool speaks.
    if (!p.accessibleName.isEmpty())
        c->setAccessibleName(p.accessibleName);
    if (auto *label = qobject_cast<Label *>(c); label && p.buddy)
        m_buddies.emplace_back(label, p.buddy);
    if (p.hidden)
        c->hide();
    if (p.disabled)
        c->setEnabled(false);
    if (p.tab >= 0)
        m_tabs.emplace_back(p.tab, c);
}

Line *Window::placeLine(QWidget *container, const char *name, int x1, int y1, int x2, int y2) {
    auto *line = new Line(container);
    line->setObjectName(QLatin1String(name));
    line->setPoints(x1, y1, x2, y2);
    return line;
}

MenuArray *Window::addMenu(const char *titleName, const QString &title, const char *arrayName) {
    // The menu bar belongs to the window as laid out, also where a desktop offers a global one.
    menuBar()->setNativeMenuBar(false);
    QMenu *menu = menuBar()->addMenu(title);
    menu->setObjectName(QLatin1String(titleName));
    return new MenuArray(menu, arrayName);
}

void Window::finishLayout() {
    // A label names its control; a label it names keeps showing its own text as its name.
    for (const auto &[label, name] : m_buddies) {
        auto *control = findChild<QWidget *>(QLatin1String(name));
        label->setBuddy(control);
        if (control && !qobject_cast<QLabel *>(control))
            control->setAccessibleName(label->caption().trimmed());
    }
    std::stable_sort(m_tabs.begin(), m_tabs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QWidget *previous = nullptr;
    for (const auto &[tab, w] : m_tabs) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            setTabOrder(previous, w);
        else if (!w->isHidden() && w->isEnabled())
            w->setFocus();
        previous = w;
    }
}

QSize Window::heldSize() const {
    int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    return {m_held.width(), m_held.height() + menu};
}

void Window::showModeless() {
    show();
    raise();
    activateWindow();
}

void Window::showModal() {
    // Its load handler gave up on it.
    if (m_unloaded)
        return;
    QPointer<Window> self(this);
    setWindowModality(Qt::ApplicationModal);
    showModeless();
    QEventLoop loop;
    connect(this, &Window::hiddenOrGone, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    if (self && self->isHidden())
        self->setWindowModality(Qt::NonModal);
}

void Window::hideWindow() {
    hide();
}

// Not setEnabled(false): that would grey every control for the whole of a long run. The
// application's events are filtered instead, so that no other window is touched.
void Window::disable() {
    if (!std::exchange(m_disabled, true))
        qApp->installEventFilter(this);
}

void Window::enable() {
    if (std::exchange(m_disabled, false))
        qApp->removeEventFilter(this);
}

// An accepted ShortcutOverride keeps the window's shortcuts, menu access keys included, from
// firing, and the key itself is then swallowed like any other.
bool Window::eventFilter(QObject *watched, QEvent *event) {
    if (m_disabled && isInput(event->type()) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window::closeRequested() {
    unload(*this);
}

void Window::closeEvent(QCloseEvent *event) {
    // The window goes away only through its own handlers, and not while a handler that
    // disabled it is still running.
    event->ignore();
    if (!m_unloaded && !m_disabled)
        closeRequested();
}

// Decoding the picture is left to the first showing: a window may stay hidden all its life.
// The shown window has its icon before it is mapped.
void Window::showEvent(QShowEvent *event) {
    if (!m_icon.isEmpty())
        setWindowIcon(QIcon(std::exchange(m_icon, {})));
    // Left and Top place the frame. Before the window is mapped its frame is unknown, and a
    // plain move() would place the client area there. Where windows cannot place themselves
    // (Wayland) the compositor places them.
    if (!std::exchange(m_placed, true) && !QGuiApplication::platformName().startsWith(u"wayland")) {
        // At the size it is shown at, so that showing it does not place it again.
        windowHandle()->resize(size());
        windowHandle()->setFramePosition(pos());
    }
    if (!m_held.isValid() && QGuiApplication::platformName() == u"xcb")
        forbidResizeOnX11(windowHandle(), windowFlags());
    // A window created hidden reads its lists' directories only once it is seen.
    startLists(this);
    QMainWindow::showEvent(event);
}

void Window::hideEvent(QHideEvent *event) {
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        emit hiddenOrGone();
}

// Enter reaches the window only when the control in focus passed it on: an open drop-down list
// or menu, a directory list that opens its entry and a menu bar in keyboard mode keep it. One
// press runs the keyboard button's command once; Esc runs nothing.
void Window::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_keyboardButton && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        if (!event->isAutoRepeat() && m_keyboardButton->isEnabled())
            m_keyboardButton->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Window::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    if (!m_held.isValid())
        return;
    m_snap.start(0);
}

// Dragging the border has no lasting effect; minimised and maximised states are left alone.
void Window::snapBack() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (size() == heldSize()) {
        m_snapTries = 0;
        return;
    }
    resize(heldSize());
    // A window manager may drop the request while the user still drags the border: ask again
    // a little later, but give up on one that never grants it.
    if (++m_snapTries < 20)
        m_snap.start(250);
}

void unload(Window &w) {
    if (w.m_unloaded)
        return;
    w.Form_Unload();
    w.m_unloaded = true;
    bool wasVisible = w.isVisible();
    w.hide();
    if (!wasVisible)
        emit w.hiddenOrGone();
    w.deleteLater();
}

void endProgram() {
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::exit(0);
}

namespace {
// The last pass over the window system's events, and whether it handled any.
struct Pass {
    QElapsedTimer at;
    bool handled = false;
};
Pass &lastPass() {
    static Pass pass;
    return pass;
}
constexpr qint64 PassNs = 1000000;
} // namespace

void doEvents() {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const bool handled = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
    lastPass().handled = handled;
    lastPass().at.start();
}

bool eventsDue() {
    const Pass &pass = lastPass();
    return pass.handled || !pass.at.isValid() || pass.at.nsecsElapsed() >= PassNs;
}

void paintEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The input that came meanwhile was set aside for the next pass, but under the glib event
    // dispatcher a pass takes it only when the dispatcher has been woken since the last one:
    // wake it, so that the next yield hands a click on the stop button to the button.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    lastPass().handled = true;
    lastPass().at.start();
}

} // namespace ui
