# Front door: every target installs what is missing, then builds with CMake in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
# Rebuilds reuse earlier compiles where ccache is installed; nothing needs it.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# WERROR=ON turns every warning into an error; CI sets it.
WERROR ?= OFF
# Benchmarks reach their loopback servers directly, whatever proxy the machine names.
LOOPBACK = no_proxy=127.0.0.1,localhost,::1 NO_PROXY=127.0.0.1,localhost,::1

.PHONY: all deps configure build run test bench bench-x11 asan tsan fuzz install-check package clean

all: build

deps:
	@tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DAMBRIK_WERROR=$(WERROR) $(LAUNCHER)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/ambrik

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DAMBRIK_BENCH=ON -DAMBRIK_TESTS=OFF \
		$(LAUNCHER)
	cmake --build $(BUILD)-bench -j $(JOBS) --target ambrik_bench ambrik_step_bench \
		ambrik_view_bench ambrik_find_bench ambrik_find_bar_bench ambrik_decode_bench \
		ambrik_live_bench
	$(LOOPBACK) $(BUILD)-bench/bench/ambrik_bench
	$(LOOPBACK) QT_QPA_PLATFORM=offscreen $(BUILD)-bench/bench/ambrik_step_bench
	$(LOOPBACK) QT_QPA_PLATFORM=offscreen $(BUILD)-bench/bench/ambrik_view_bench
	$(BUILD)-bench/bench/ambrik_find_bench
	$(BUILD)-bench/bench/ambrik_decode_bench
	QT_QPA_PLATFORM=offscreen $(BUILD)-bench/bench/ambrik_find_bar_bench
	$(LOOPBACK) QT_QPA_PLATFORM=offscreen $(BUILD)-bench/bench/ambrik_live_bench

# A 1 GB copy served to another program through a real X server (Xvfb), beside `cat`.
bench-x11: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DAMBRIK_BENCH=ON -DAMBRIK_TESTS=OFF \
		$(LAUNCHER)
	cmake --build $(BUILD)-bench -j $(JOBS) --target ambrik_x11_clipboard_bench
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)-bench/bench/ambrik_x11_clipboard_bench

# Every test, the window's included, under AddressSanitizer and UndefinedBehaviorSanitizer; the
# leaks of system libraries that the desktop platform loads are left out (tools/lsan.supp).
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DAMBRIK_SANITIZE=ON -DAMBRIK_UI=ON \
		-DAMBRIK_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
		QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Under ThreadSanitizer, the tests without a window and those whose threads meet the window's
# thread: the background step's, the content box's line pass beside the view and its find, the
# followed file, the body's transfer and the decoding threads; only those are built. Reports
# from inside Qt and glib, which are not built for it, are left out (tools/tsan.supp).
TSAN_UI_TESTS = platform_ui_background_step_test app_dialog_steps_test \
	platform_view_content_view_test platform_view_lines_test platform_view_content_finder_test \
	platform_view_follow_test app_dialog_stream_test app_dialog_follow_test app_dialog_decode_test \
	platform_view_scroll_test
SPACE := $(subst ,, )
TSAN_RUN = TSAN_OPTIONS="suppressions=$(CURDIR)/tools/tsan.supp halt_on_error=1" \
	QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBRIK_TSAN=ON \
		-DAMBRIK_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target ambrik_thread_tests
	cd $(BUILD)-tsan && $(TSAN_RUN) -LE ui && $(TSAN_RUN) -R '^($(subst $(SPACE),|,$(strip $(TSAN_UI_TESTS))))$$'

# Installs into a temporary prefix and checks that the installed program starts and ends.
install-check: build
	@prefix=$$(mktemp -d) && \
	cmake --install $(BUILD) --prefix "$$prefix" >/dev/null && \
	tests/e2e/window_e2e.sh "$$prefix/bin/ambrik" $(BUILD)/e2e --smoke; \
	status=$$?; rm -rf "$$prefix"; exit $$status

# A .deb whose dependencies dpkg-shlibdeps computed.
package: build
	cd $(BUILD) && cpack -G DEB
	dpkg-deb --field $(BUILD)/ambrik_*.deb Depends | grep -q libqt6widgets
	dpkg-deb --field $(BUILD)/ambrik_*.deb Depends | grep -q libhyperscan5

# Each fuzzer runs for FUZZ_SECONDS under AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_SECONDS ?= 45
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug \
		-DAMBRIK_SANITIZE=ON -DAMBRIK_FUZZ=ON -DAMBRIK_UI=OFF -DAMBRIK_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	tools/run-fuzzers $(BUILD)-fuzz/tests/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-bench $(BUILD)-fuzz
