#pragma once
// What the content box's benchmarks share: the 1 GB file, a box shown as the dialog holds it,
// keys, paints and the pass's end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/view/ContentView.h"

namespace view_bench {

constexpr std::uint64_t kFileSize = 1'000'000'000;  // of 64-byte lines
constexpr std::size_t kLineBytes = 64;
constexpr std::uint64_t kHeldSize = 100'000'000;
constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 1 GB file, made once per run in a temporary folder of its own and removed at exit.
class BigFile {
public:
    BigFile() {
        m_dir = std::filesystem::temp_directory_path() /
                ("ambrik-view-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::ofstream out(path(), std::ios::binary);
        std::string block;
        std::uint64_t written = 0;
        std::uint64_t line = 0;
        while (written < kFileSize) {
            block.clear();
            while (block.size() < (1 << 20)) {
                char text[kLineBytes + 1];
                std::snprintf(text, sizeof text, "%012llu %-50.50s\n",
                              static_cast<unsigned long long>(line++),
                              "the quick brown fox jumps over the lazy dog again");
                block.append(text, kLineBytes);
            }
            const auto n = std::min<std::uint64_t>(block.size(), kFileSize - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
        }
    }
    ~BigFile() { std::filesystem::remove_all(m_dir); }
    std::string path() const { return (m_dir / "lines.txt").string(); }

    // 1 GiB with no line break, made on first use.
    std::string linePath() const {
        const std::filesystem::path path = m_dir / "line.txt";
        if (!std::filesystem::exists(path)) {
            std::ofstream out(path, std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<char>('a' + i % 26);
            }
            for (int i = 0; i < 1024; ++i)
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return path.string();
    }

private:
    std::filesystem::path m_dir;
};

inline const BigFile& bigFile() {
    static const BigFile file;
    return file;
}

inline std::unique_ptr<FileContent> openBigFile() {
    return std::make_unique<FileContent>(::open(bigFile().path().c_str(), O_RDONLY | O_CLOEXEC), 0);
}

inline void paint(ContentView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
}

inline void waitIndexed(ContentView& view) {
    QEventLoop loop;
    QObject::connect(&view, &ContentView::indexed, &loop, &QEventLoop::quit);
    QCoreApplication::processEvents();  // starts the pass the first paint asked for
    if (!view.isIndexed()) loop.exec();
}

inline void press(ContentView& view, int key, Qt::KeyboardModifiers mods = {},
                  const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&view, &event);
}

// The box as a dialog holds it: shown, with the focus, of the program's size.
struct Box {
    Box() {
        view.resize(640, 380);
        view.show();
        view.setFocus();
        QCoreApplication::processEvents();
    }
    ContentView view;
};

// Anchor: `cat` of the file into a pipe, read to its end.
inline double catIntoPipeMs(const std::string& path) {
    const auto start = Clock::now();
    const std::string command = "cat '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string buffer(1 << 16, '\0');
    while (std::fread(buffer.data(), 1, buffer.size(), pipe) > 0) {
    }
    ::pclose(pipe);
    return msSince(start);
}

// Three runs of the measures set beside an anchor, so that ratios can be read off their
// minimums and medians.
inline double minOf(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

}  // namespace view_bench
