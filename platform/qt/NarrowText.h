#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

// Narrow texts are in the local code page; these are the only crossings into and out of Qt.

QString FromNarrow(std::string_view text);

std::string ToNarrow(const QString& text);

// The most bytes text can take narrow.
std::size_t NarrowCapacity(QStringView text);

// Writes text narrow, up to its first NUL, a part at a time where it is kept: a large text
// goes there without a copy on the way. Each call fills at most room bytes and returns how
// many; 0 once all is written.
class NarrowParts {
public:
    explicit NarrowParts(QStringView text) : m_rest(text) {}
    std::size_t operator()(char* out, std::size_t room);

private:
    QStringView m_rest;
};
