#pragma once

#include <QString>
#include <string>
#include <string_view>

// Narrow texts are in the local code page; these are the only two crossings into and out of Qt.

QString FromNarrow(std::string_view text);

std::string ToNarrow(const QString& text);
