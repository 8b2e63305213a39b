#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

// Asks for a line number, counted from 1, with OK and Cancel.
class GoToLineDialog : public QDialog {
    Q_OBJECT

public:
    struct Texts {
        QString title;
        QString label;               // before the line count is known
        QString rangeLabel;          // with %1 for the number of lines
        QString thousandsSeparator;  // between groups of three digits of that number
        QString ok;                  // the buttons
        QString cancel;
    };

    GoToLineDialog(const Texts& texts, QWidget* parent);

    // Once the count is known, the field says the range.
    void SetLineCount(std::optional<std::uint64_t> lines);
    // The number typed, 0 if none.
    std::uint64_t Line() const;

private:
    Texts m_texts;
    QPointer<QLabel> m_label;
    QPointer<QLineEdit> m_field;
};
