# nurvo: build trees under build/, one per compiler, and one for ThreadSanitizer.
#   make test    install what is missing, build the trees, run every test
#   make run     build and start nurvo.exe under Wine
#   make fuzz    run each libFuzzer target for FUZZ_SECONDS (default 60); fails if any found one
#   make format  apply .clang-format
#   make bench   the benchmarks (optimised, native) and the program's figures (Wine)
#   make long    the long-running tests (stress runs) of both trees
#   make demo    the program catching mail from a local Dovecot; screenshots in build/demo
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WIN = $(BUILD)/win
NATIVE = $(BUILD)/native
FUZZ = $(BUILD)/fuzz
TSAN = $(BUILD)/tsan

.PHONY: test deps native win tsan test-native test-win test-tsan run fuzz format bench long demo

test: deps
	$(MAKE) --no-print-directory native win tsan
	$(MAKE) --no-print-directory test-native test-tsan test-win

deps:
	@scripts/deps

native:
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNURVO_SANITIZE=ON >/dev/null
	cmake --build $(NATIVE) -j $(JOBS)

# Only the tests where threads meet (the fetch engine's), under ThreadSanitizer.
tsan:
	cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNURVO_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target tsan_tests

CONFIGURE_WIN = cmake -S . -B $(WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null

win:
	$(CONFIGURE_WIN)
	cmake --build $(WIN) -j $(JOBS)

test-native:
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS) -LE long

# A reported race fails the test (halt_on_error), and its report is in the output.
test-tsan:
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -LE long

# The fixtures of the win tree bring the Wine session up and down; the trap stops it
# even when ctest is interrupted.
test-win:
	trap 'for s in wine wine-ja wine-144 wine-screen; do $(CURDIR)/scripts/wine-session down $(CURDIR)/$(WIN)/$$s; done' \
	  EXIT INT TERM; \
	  cd $(WIN) && ctest --output-on-failure -j $(JOBS) -LE long

# Only the program itself: none of the test executables.
run: deps
	$(CONFIGURE_WIN)
	cmake --build $(WIN) -j $(JOBS) --target nurvo
	scripts/run-nurvo $(WIN)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DNURVO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS)
	@failed=; for f in $$(cat $(FUZZ)/fuzzers.txt); do \
	  mkdir -p $(FUZZ)/corpus/$$f; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  $(FUZZ)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	    -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus/$$f fuzz/corpus/$$f >$(FUZZ)/$$f.log 2>&1 \
	    || { tail -n 40 $(FUZZ)/$$f.log; failed="$$failed $$f"; }; \
	done; \
	[ -z "$$failed" ] || { echo "fuzz targets that failed:$$failed (logs in $(FUZZ))"; exit 1; }

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The portable benchmarks run natively, optimised; the program's own figures (memory,
# threads and handles over many passes, IDLE latency, commands of a large first fetch, round
# trips through a delaying relay, the main window's CPU and the X server's, the time a POP3 cache of 1,000 and
# 8,000 ids takes into the settings file and back) come from the Windows build against a
# local Dovecot.
bench: deps win
	cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $$(find $(BUILD)/bench -maxdepth 3 -type f -name 'bench_*' -perm -u+x); do \
	  echo "== $$b"; $$b; done
	scripts/figures $(WIN)

long: deps
	$(MAKE) --no-print-directory native win
	cd $(NATIVE) && ctest --output-on-failure -L long
	trap 'for s in wine wine-ja wine-144 wine-screen; do $(CURDIR)/scripts/wine-session down $(CURDIR)/$(WIN)/$$s; done' \
	  EXIT INT TERM; \
	  cd $(WIN) && ctest --output-on-failure -L long

demo: deps win
	scripts/demo $(WIN)
