#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>

// Narrow texts are in the local code page; these are the only crossings into and out of Qt.

QString FromNarrow(std::string_view text);

std::string ToNarrow(const QString& text);

// The most bytes text can take narrow, and text written narrow at out (that many bytes of
// room): a large text goes where it is kept without a copy on the way.
std::size_t NarrowCapacity(QStringView text);
std::size_t ToNarrowInto(QStringView text, char* out);
