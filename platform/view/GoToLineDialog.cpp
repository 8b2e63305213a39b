/*
 * Takes a line number through a field that accepts digits alone, and rewords its label once the
 * number of lines is known. The number typed is read back through Line() and is not held to that
 * range here.
 */
#include "platform/view/GoToLineDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

GoToLineDialog::GoToLineDialog(const Texts& texts, QWidget* parent)
    : QDialog(parent), m_texts(texts) {
    setObjectName(QStringLiteral("goToLine"));
    setWindowTitle(texts.title);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(texts.label, this);
    m_label->setObjectName(QStringLiteral("goToLineLabel"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("goToLineField"));
    // Nineteen digits at most keep the number below 2^64, so the conversion in Line() cannot
    // overflow.
    m_field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,19}")), m_field));
    m_label->setBuddy(m_field);
    // Standard buttons, with the program's texts: Qt's own would be in its language.
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // An empty text leaves the button with Qt's own wording.
    if (!texts.ok.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(texts.ok);
    if (!texts.cancel.isEmpty()) buttons->button(QDialogButtonBox::Cancel)->setText(texts.cancel);
    layout->addWidget(m_label);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void GoToLineDialog::SetLineCount(std::optional<std::uint64_t> lines) {
    if (!lines) {
        m_label->setText(m_texts.label);
        return;
    }
    // Grouped by thousands, as the program writes its large counts.
    const QString digits = QString::number(*lines);
    QString grouped;
    // A separator goes before each digit with a multiple of three digits left, itself included:
    // 1234567 gets one at i = 1 (6 left) and i = 4 (3 left). Skipping i = 0 keeps 123456 from
    // starting with one.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += m_texts.thousandsSeparator;
        grouped += digits[i];
    }
    m_label->setText(m_texts.rangeLabel.arg(grouped));
}

std::uint64_t GoToLineDialog::Line() const { return m_field->text().toULongLong(); }
