/*
 * Puts a text box on screen and drives it with key presses for the view tests. A test builds a
 * ShownView from bytes, waits for exposed() to return true, then sends keys through pressSteps and
 * reads back the box's state or its pixels. The numbered text from lines() gives offsets a test
 * can work out.
 */
#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file/HeldContent.h"
#include "platform/view/ContentView.h"

namespace content_view_test {

// A box shown on screen with the focus, as a person would meet it.
struct ShownView {
    explicit ShownView(std::string_view bytes, bool wantReturn = false) : view(wantReturn) {
        view.setObjectName(QStringLiteral("IDC_CONTENT"));
        view.resize(400, 200);
        view.setContent(std::make_unique<HeldContent>(bytes));
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&view); }
    // Grabs the viewport alone, so the image leaves out the scroll bars.
    QImage paint() { return view.viewport()->grab().toImage(); }
    ContentView view;
};

// Keys by the letter a test spells them with.
struct Step {
    char letter;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
// Case matters: 'v' is Down, 'V' is Ctrl+V. A letter listed here can't be typed as text through
// pressSteps.
inline const Step kSteps[] = {
    {'<', Qt::Key_Left, {}},
    {'>', Qt::Key_Right, {}},
    {'^', Qt::Key_Up, {}},
    {'v', Qt::Key_Down, {}},
    {'H', Qt::Key_Home, {}},
    {'E', Qt::Key_End, {}},
    {'B', Qt::Key_Backspace, {}},
    {'D', Qt::Key_Delete, {}},
    {'R', Qt::Key_Return, {}},
    {'S', Qt::Key_Right, Qt::ShiftModifier},
    {'s', Qt::Key_Left, Qt::ShiftModifier},
    {'W', Qt::Key_Right, Qt::ControlModifier},
    {'w', Qt::Key_Left, Qt::ControlModifier},
    {'b', Qt::Key_Backspace, Qt::ControlModifier},
    {'d', Qt::Key_Delete, Qt::ControlModifier},
    {'Z', Qt::Key_Z, Qt::ControlModifier},
    {'Y', Qt::Key_Y, Qt::ControlModifier},
    {'U', Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {'A', Qt::Key_A, Qt::ControlModifier},
    {'X', Qt::Key_X, Qt::ControlModifier},
    {'V', Qt::Key_V, Qt::ControlModifier},
    {'C', Qt::Key_C, Qt::ControlModifier},
};

// Sends one click per character, in order: "^E" is Up then End, while "q", absent from the table,
// is typed.
inline void pressSteps(QWidget& widget, const QString& steps) {
    for (const QChar step : steps) {
        const auto found = std::find_if(std::begin(kSteps), std::end(kSteps), [&](const Step& s) {
            return QLatin1Char(s.letter) == step;
        });
        if (found != std::end(kSteps)) {
            QTest::keyClick(&widget, found->key, found->modifiers);
        } else {
            QTest::keyClicks(&widget, QString(step));
        }
    }
}

inline QString lines(int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += QStringLiteral("line %1\n").arg(i);
    return text;
}

}  // namespace content_view_test
