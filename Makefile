# The two commands of the README. Everything else is CMake.
JOBS ?= $(shell nproc)
TEST_BUILD ?= build/test
TSAN_BUILD ?= build/tsan
# The live-output tests, where two threads share the engine, also run under
# ThreadSanitizer.
TSAN_TESTS ?= LiveTest|LivePlay|PeriodicTimer|SdlAudio
DEMO_BUILD ?= build/release

# The tests run without a sound card; `make demo` plays through the real one.
test: export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1
test: export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
test: export LSAN_OPTIONS ?= suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
test: export SDL_AUDIODRIVER ?= dummy

.PHONY: test demo deps

deps:
	@bash scripts/deps.sh

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_WERROR=ON
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && xvfb-run -a ctest --output-on-failure -j$(JOBS) --timeout 300
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_TSAN=ON -DTESSEL_WERROR=ON
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target engine_output_tests engine_output_corpus_tests platform_audio_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure --timeout 300 -R '$(TSAN_TESTS)'
	bash scripts/fuzz-smoke.sh build/fuzz

demo:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j$(JOBS) --target tesselplay
	$(DEMO_BUILD)/apps/tesselplay/tesselplay --demo
