// The main dialog as a person drives it, on large and moving contents: "Voir contenu" on a 1 GB
// file of each kind, a followed log that grows, a 1 GB web body over loopback, keys at the end of
// a 1 GiB line while the line pass still runs, and a followed file that stays quiet. Each figure
// is set beside its anchor (less, wc, curl, the same step after the pass, the same box
// unfollowed) in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AmbrikApp.h"
#include "app/AmbrikDlg.h"
#include "bench/Anchors.h"
#include "bench/ContentViewBenchSupport.h"
#include "bench/Corpora.h"
#include "bench/MemoryProbe.h"
#include "bench/QtBenchmarkMain.h"
#include "platform/file/SpillFile.h"
#include "platform/inet/InternetSession.h"
#include "platform/view/ContentView.h"
#include "tests/app/AppDialog.h"

namespace {

using namespace view_bench;

constexpr std::uint64_t kAppendBytes = 100'000'000;
constexpr std::uint64_t kLineBytes1GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kFirstBlock = 64 * 1024;
constexpr int kRounds = 3;
constexpr int kSingleLines = 10;  // one-line appends per round
constexpr std::chrono::seconds kQuietTime{10};
constexpr long kTmpfsMagic = 0x01021994;

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return -1;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the window's events until done holds; false when timeout came first. The wait between
// turns is short, so that what is measured is not the poll's period.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs the window's events for a while, as an idle program does.
void runEventsFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// This run's folder, on a disk: a file in memory (tmpfs) would not be read as a log is.
class Workspace {
public:
    Workspace() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        struct statfs fs {};
        if (::statfs(base.c_str(), &fs) == 0 && fs.f_type == kTmpfsMagic) base = "/var/tmp";
        m_dir = base / ("ambrik-live-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    ~Workspace() { std::filesystem::remove_all(m_dir); }
    std::string file(const std::string& name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};

const Workspace& workspace() {
    static const Workspace instance;
    return instance;
}

std::uint64_t countLfs(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// The followed log: a copy of the 1 GB log corpus, and the 100 MB of log lines a logger then
// appends to it (the corpus's first lines, whole).
struct LogFiles {
    LogFiles() {
        const std::string corpus = bench::TheCorpora().PathOf(bench::Corpus::Log);
        followed = workspace().file("followed.log");
        std::filesystem::copy_file(corpus, followed,
                                   std::filesystem::copy_options::overwrite_existing);
        baseSize = std::filesystem::file_size(followed);
        bench::ReadAndCountMs(followed, baseLfs);
        std::ifstream in(corpus, std::ios::binary);
        appendText.resize(kAppendBytes);
        in.read(appendText.data(), static_cast<std::streamsize>(appendText.size()));
        appendText.resize(appendText.rfind('\n') + 1);
        appendedLfs = countLfs(appendText);
        appended = workspace().file("appended.log");
        std::ofstream(appended, std::ios::binary) << appendText;
    }
    std::string followed;
    std::uint64_t baseSize = 0;
    std::uint64_t baseLfs = 0;
    std::string appendText;
    std::uint64_t appendedLfs = 0;
    std::string appended;
};

const LogFiles& logFiles() {
    static const LogFiles files;
    return files;
}

// 1 GiB of words with no line break.
std::string oneLinePath() {
    const std::string path = workspace().file("line.txt");
    if (!std::filesystem::exists(path)) {
        static constexpr const char* kWords[] = {"tea",   "then",  "upstream", "order", "queue",
                                                 "shoes", "retry", "lookup",   "cart",  "mail",
                                                 "geo",   "index", "billing",  "auth",  "token"};
        std::string block;
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        while (block.size() < (1 << 20)) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            block += kWords[state % std::size(kWords)];
            block += ' ';
        }
        block.resize(1 << 20);
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t n = 0; n < kLineBytes1GiB; n += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return path;
}

// The main dialog as the program runs it, shown, driven by its controls.
class Dialog {
public:
    // The default address is only opened when the file system refuses a name: none here.
    Dialog() : m_app("http://127.0.0.1:9/") {}

    bool exposed() const { return m_app.Exposed(); }
    CAmbrikDlg& dlg() { return m_app.Dlg(); }
    ContentView& content() { return *m_app.Content(); }

    // Types name into the empty name box.
    void type(const std::string& name) {
        m_app.Name()->clear();
        QTest::keyClicks(m_app.Name(), QString::fromStdString(name));
    }
    // GO returns once the opening has ended.
    void go() { QTest::mouseClick(m_app.Go(), Qt::LeftButton); }
    // "Voir contenu" returns once the content shows, or has begun to arrive.
    void showContent() { m_app.PressShowContentOnly(); }

    // Opens a local file and shows it, followed; true once its pass has counted every line.
    bool openIndexed(const std::string& path) {
        type(path);
        go();
        showContent();
        paint(content());
        return pumpUntil([this] { return content().isIndexed(); }, std::chrono::minutes(3));
    }

private:
    AppDialog m_app;
};

bool showsEnd(ContentView& view) { return view.visibleRange().second >= view.size(); }

bool appendTo(const std::string& path, const char* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr std::size_t kChunk = 1 << 20;  // a logger's writes
    bool ok = true;
    for (std::size_t done = 0; done < size && ok;) {
        const ssize_t n = ::write(fd, data + done, std::min(kChunk, size - done));
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return ok;
}

// What one round of the appends measured beside the 100 MB's time.
struct AppendRound {
    std::vector<double> singleLineMs;
    std::vector<double> writeMs;
    std::vector<double> afterWritesMs;  // from the last write's return to the end shown
    double lineCountOffset = -1;        // the box's lines beyond the file's LFs, before the append
};

// A followed 1 GB log, shown at its end, gets 100 MB appended: the time from the first write
// to the box showing the new end with every line counted and painted. Then one line at a time.
double appendRoundMs(AppendRound& out) {
    const LogFiles& files = logFiles();
    std::filesystem::resize_file(files.followed, files.baseSize);
    Dialog dialog;
    if (!dialog.exposed() || !dialog.openIndexed(files.followed)) return -1;
    ContentView& view = dialog.content();
    press(view, Qt::Key_End, Qt::ControlModifier);
    paint(view);
    if (view.size() != files.baseSize || !showsEnd(view)) return -1;
    const std::uint64_t lines = view.lineCount();
    out.lineCountOffset = static_cast<double>(lines) - static_cast<double>(files.baseLfs);

    const auto start = Clock::now();
    if (!appendTo(files.followed, files.appendText.data(), files.appendText.size())) return -1;
    out.writeMs.push_back(msSince(start));
    std::uint64_t size = files.baseSize + files.appendText.size();
    std::uint64_t expected = lines + files.appendedLfs;
    const bool shown = pumpUntil(
        [&] {
            return view.size() == size && view.isIndexed() && view.lineCount() == expected &&
                   showsEnd(view);
        },
        std::chrono::minutes(1));
    paint(view);
    const double ms = msSince(start);
    if (!shown) return -1;
    out.afterWritesMs.push_back(ms - out.writeMs.back());

    // One line a logger writes, until the box shows it painted at its end.
    std::size_t from = 0;
    for (int i = 0; i < kSingleLines; ++i) {
        const std::size_t to = files.appendText.find('\n', from) + 1;
        const auto lineStart = Clock::now();
        if (!appendTo(files.followed, files.appendText.data() + from, to - from)) return -1;
        size += to - from;
        if (!pumpUntil([&] { return view.size() == size && showsEnd(view); },
                       std::chrono::seconds(10)))
            return -1;
        paint(view);
        out.singleLineMs.push_back(msSince(lineStart));
        from = to;
    }
    return ms;
}

void BM_Appends(benchmark::State& state) {
    const LogFiles& files = logFiles();
    const std::string out = workspace().file("wc.out");
    AppendRound round;
    std::uint64_t floorLines = 0;
    for (auto _ : state) {
        const auto timings = bench::Interleave(
            {
                {"ours", [&] { return appendRoundMs(round); }},
                {"wc",
                 [&] {
                     return bench::CommandMs({"wc", "-l", files.appended}, out);
                 }},
                {"floor", [&] { return bench::ReadAndCountMs(files.appended, floorLines); }},
            },
            kRounds);
        // The same rounds seen from the end of the writes: what is left once the logger is done.
        const auto& after = round.afterWritesMs;
        const bool whole = after.size() == static_cast<std::size_t>(kRounds);
        bench::Report(state,
                      "100 MB appended to a followed 1 GB log, shown and counted, from the last "
                      "write's return",
                      {{"ours", whole ? *std::min_element(after.begin(), after.end()) : -1,
                        whole ? medianOf(after) : -1},
                       timings[1]});
        bench::Report(state,
                      "100 MB appended to a followed 1 GB log, shown and counted, from the first "
                      "write",
                      timings);
    }
    std::filesystem::resize_file(files.followed, files.baseSize);
    state.counters["append_write_med_ms"] = medianOf(round.writeMs);
    state.counters["one_line_med_ms"] = medianOf(round.singleLineMs);
    state.counters["one_line_max_ms"] =
        round.singleLineMs.empty()
            ? -1
            : *std::max_element(round.singleLineMs.begin(), round.singleLineMs.end());
    state.counters["appended_lines"] = static_cast<double>(files.appendedLfs);
    // The box counts the lines after the last LF too: one more than the file's LFs.
    state.counters["box_lines_minus_lfs"] = round.lineCountOffset;
    state.counters["floor_agrees"] = floorLines == files.appendedLfs ? 1 : 0;
}
BENCHMARK(BM_Appends)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A server of one file over HTTP on 127.0.0.1, port 0, for as long as the object lives. After
// the first 64 KiB of a body it writes when they went, on the steady clock, into a stamp file.
class FileServer {
public:
    FileServer(const std::string& path, std::string stamp) : m_stamp(std::move(stamp)) {
        const std::string script = workspace().file("serve.py");
        std::ofstream(script) << kScript;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execlp("python3", "python3", "-u", script.c_str(), path.c_str(), m_stamp.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
        std::string line;
        char c = 0;
        while (::read(m_output, &c, 1) == 1 && c != '\n') line += c;
        m_port = std::atoi(line.c_str());
    }
    ~FileServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
    }
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    bool running() const { return m_port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/log.txt"; }

    // When the last body's first 64 KiB were handed to the kernel, if they were.
    std::optional<Clock::time_point> firstBlockSent() const {
        std::ifstream in(m_stamp);
        double seconds = 0;
        if (!(in >> seconds)) return std::nullopt;
        return Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    void forgetStamp() const { std::filesystem::remove(m_stamp); }

private:
    // time.monotonic is CLOCK_MONOTONIC, as the steady clock is here.
    static constexpr const char* kScript = R"(import os, sys, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
path, stamp = sys.argv[1], sys.argv[2]
class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def headers_only(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.send_header("Connection", "close")
        self.end_headers()
    def do_HEAD(self):
        self.headers_only()
    def do_GET(self):
        self.headers_only()
        try:
            with open(path, "rb") as f:
                self.wfile.write(f.read(65536))
                with open(stamp + ".new", "w") as s:
                    s.write(repr(time.monotonic()))
                os.replace(stamp + ".new", stamp)
                self.connection.sendfile(f, 65536)
        except OSError:
            pass
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

    std::string m_stamp;
    pid_t m_pid = -1;
    int m_output = -1;
    int m_port = 0;
};

std::unique_ptr<FileServer> theServer;

const FileServer& server() {
    if (!theServer) {
        theServer = std::make_unique<FileServer>(bench::TheCorpora().PathOf(bench::Corpus::Log),
                                                 workspace().file("first-block.stamp"));
    }
    return *theServer;
}

struct BodyRound {
    std::vector<double> firstScreenAfterBlockMs;
    std::vector<double> firstScreenAfterClickMs;
    std::vector<double> indexedMs;
    double peakAddedMiB = 0;
};

// Type the address, GO, "Voir contenu": the body's time from GO to its last byte in the box.
double bodyRoundMs(BodyRound& out, std::uint64_t bodySize) {
    Dialog dialog;
    if (!dialog.exposed()) return -1;
    ContentView& view = dialog.content();
    dialog.type(server().url());
    server().forgetStamp();
    const MemoryProbe probe;
    const auto start = Clock::now();
    dialog.go();
    const auto clicked = Clock::now();
    dialog.showContent();
    // The first screen: full, with more of the body beyond it, and painted.
    if (!pumpUntil([&] { return view.size() > 0 && view.visibleRange().second < view.size(); },
                   std::chrono::seconds(30)))
        return -1;
    paint(view);
    const auto painted = Clock::now();
    const std::optional<Clock::time_point> sent = server().firstBlockSent();
    if (!sent) return -1;
    out.firstScreenAfterBlockMs.push_back(
        std::chrono::duration<double, std::milli>(painted - *sent).count());
    out.firstScreenAfterClickMs.push_back(
        std::chrono::duration<double, std::milli>(painted - clicked).count());
    if (!pumpUntil([&] { return !dialog.dlg().ContentArriving() && view.size() == bodySize; },
                   std::chrono::minutes(3)))
        return -1;
    const double ms = msSince(start);
    pumpUntil([&] { return view.isIndexed(); }, std::chrono::minutes(1));
    out.indexedMs.push_back(msSince(start));
    out.peakAddedMiB = std::max(out.peakAddedMiB, static_cast<double>(probe.peakGrowth()) / kMiB);
    return ms;
}

void BM_RemoteBody1GB(benchmark::State& state) {
    if (!server().running()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    const std::uint64_t bodySize =
        std::filesystem::file_size(bench::TheCorpora().PathOf(bench::Corpus::Log));
    // curl writes into the folder the body is spilled to.
    const std::vector<std::string> folders = SpillFile::DefaultFolders();
    const std::string folder = folders.empty() ? "/var/tmp" : folders.front();
    const std::string curlOut =
        (std::filesystem::path(folder) / ("ambrik-live-bench-" + std::to_string(::getpid())))
            .string();
    BodyRound round;
    for (auto _ : state) {
        const auto timings = bench::Interleave(
            {
                {"ours", [&] { return bodyRoundMs(round, bodySize); }},
                {"curl",
                 [&] {
                     const double ms = bench::CommandMs(
                         {"curl", "-s", "-o", curlOut, server().url()}, curlOut + ".stdout");
                     const bool whole = std::filesystem::exists(curlOut) &&
                                        std::filesystem::file_size(curlOut) == bodySize;
                     std::filesystem::remove(curlOut);
                     std::filesystem::remove(curlOut + ".stdout");
                     return whole ? ms : -1;
                 }},
            },
            kRounds);
        bench::Report(state, "1 GB log body over loopback, GO to its last byte", timings);
    }
    const auto& block = round.firstScreenAfterBlockMs;
    state.counters["first_screen_after_64KiB_min_ms"] =
        block.empty() ? -1 : *std::min_element(block.begin(), block.end());
    state.counters["first_screen_after_64KiB_med_ms"] = medianOf(block);
    state.counters["first_screen_after_click_med_ms"] = medianOf(round.firstScreenAfterClickMs);
    state.counters["indexed_after_go_med_ms"] = medianOf(round.indexedMs);
    state.counters["peak_rss_added_MiB"] = round.peakAddedMiB;
}
BENCHMARK(BM_RemoteBody1GB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A key and its paint, through the widget.
double keyMs(ContentView& view, int key, Qt::KeyboardModifiers mods = {},
             const QString& text = {}) {
    const auto start = Clock::now();
    press(view, key, mods, text);
    paint(view);
    return msSince(start);
}

struct KeyTimes {
    std::vector<double> ctrlEnd, end, type, nextType;

    // Ctrl+End to the line's end, End there, then two typed characters; true when both joined
    // the text there.
    bool add(ContentView& view) {
        const std::uint64_t size = view.size();
        ctrlEnd.push_back(keyMs(view, Qt::Key_End, Qt::ControlModifier));
        end.push_back(keyMs(view, Qt::Key_End));
        type.push_back(keyMs(view, Qt::Key_X, {}, QStringLiteral("x")));
        nextType.push_back(keyMs(view, Qt::Key_Y, {}, QStringLiteral("y")));
        return view.size() == size + 2 && view.cursorPosition() == size + 2;
    }
    void report(benchmark::State& state, const std::string& when) const {
        for (const auto& [name, times] :
             {std::pair{"ctrl_end", &ctrlEnd}, std::pair{"end", &end}, std::pair{"type", &type},
              std::pair{"next_type", &nextType}}) {
            if (times->empty()) continue;
            state.counters[when + name + "_min_ms"] =
                *std::min_element(times->begin(), times->end());
            state.counters[when + name + "_med_ms"] = medianOf(*times);
        }
    }
};

// Keys at the end of a 1 GiB line right after "Voir contenu", while the line pass still runs;
// beside the same keys once the pass has ended.
void BM_KeysAtEndOf1GiBLine(benchmark::State& state) {
    const std::string path = oneLinePath();
    KeyTimes during, after;
    int passRunning = 0, typedAtEnd = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Dialog dialog;
            if (!dialog.exposed()) break;
            dialog.type(path);
            dialog.go();
            dialog.showContent();
            ContentView& view = dialog.content();
            paint(view);
            const bool running = !view.isIndexed();
            typedAtEnd += during.add(view) ? 1 : 0;
            passRunning += running && !view.isIndexed() ? 1 : 0;
            if (!pumpUntil([&] { return view.isIndexed(); }, std::chrono::minutes(2))) break;
            press(view, Qt::Key_Home, Qt::ControlModifier);
            paint(view);
            typedAtEnd += after.add(view) ? 1 : 0;
        }
        state.SetIterationTime(medianOf(during.type) / 1000);
    }
    during.report(state, "");
    after.report(state, "after_pass_");
    state.counters["rounds_with_pass_running"] = passRunning;
    // Tries (two a round) where both characters joined the text at the line's end.
    state.counters["typed_at_end"] = typedAtEnd;
}
BENCHMARK(BM_KeysAtEndOf1GiBLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// "Voir contenu" on a 1 GB local file of each corpus, from the click to the first screen
// painted, the name typed and GO pressed before; beside `less` opening the same file.
void BM_FirstScreenThroughTheButton(benchmark::State& state, bench::Corpus corpus) {
    const std::string path = bench::TheCorpora().PathOf(corpus);
    for (auto _ : state) {
        const auto timings = bench::Interleave({
            {"ours",
             [&] {
                 Dialog dialog;
                 if (!dialog.exposed()) return -1.0;
                 dialog.type(path);
                 dialog.go();
                 ContentView& view = dialog.content();
                 const auto start = Clock::now();
                 dialog.showContent();
                 paint(view);
                 const double ms = msSince(start);
                 return view.size() > 0 && view.visibleRange().second < view.size() ? ms : -1.0;
             }},
            {"less", [&] { return bench::LessFirstScreenMs(path); }},
        });
        bench::Report(state, "\"Voir contenu\" to the first screen, " + bench::NameOf(corpus),
                      timings);
    }
}

// The process's CPU over a while of events, in percent of one core.
double cpuPercentOver(std::chrono::milliseconds time) {
    const double before = cpuSeconds();
    const auto start = Clock::now();
    runEventsFor(time);
    const double wall = msSince(start) / 1000;
    return 100 * (cpuSeconds() - before) / wall;
}

// A followed 1 GB log that does not change, shown at its end, its pass ended; beside the same
// file in a box that does not follow it.
void BM_QuietFollowedFile(benchmark::State& state) {
    const LogFiles& files = logFiles();
    double followed = -1, unfollowed = -1;
    for (auto _ : state) {
        {
            Box box;
            box.view.setContent(std::make_unique<FileContent>(
                ::open(files.followed.c_str(), O_RDONLY | O_CLOEXEC), 0));
            paint(box.view);
            if (pumpUntil([&] { return box.view.isIndexed(); }, std::chrono::minutes(2))) {
                press(box.view, Qt::Key_End, Qt::ControlModifier);
                unfollowed = cpuPercentOver(kQuietTime);
            }
        }
        Dialog dialog;
        if (dialog.exposed() && dialog.openIndexed(files.followed)) {
            press(dialog.content(), Qt::Key_End, Qt::ControlModifier);
            followed = cpuPercentOver(kQuietTime);
        }
        state.SetIterationTime(static_cast<double>(kQuietTime.count()));
    }
    state.counters["followed_cpu_pct"] = followed;
    state.counters["unfollowed_box_cpu_pct"] = unfollowed;
    state.counters["following_cost_pct"] = followed - unfollowed;
}
BENCHMARK(BM_QuietFollowedFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (const bench::Corpus corpus : bench::AllCorpora()) {
        benchmark::RegisterBenchmark(
            ("FirstScreenThroughTheButton/" + bench::NameOf(corpus)).c_str(),
            BM_FirstScreenThroughTheButton, corpus)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    // libcurl's global start comes before any thread exists, Qt's own included.
    StartInternetClient();
    return bench::RunQtBenchmarks(argc, argv, true, [] {
        theServer.reset();
        bench::PrintTable();
    });
}
