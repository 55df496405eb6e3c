# The two commands of the README. Everything else is CMake.
JOBS ?= $(shell nproc)
TEST_BUILD ?= build/test
RELEASE_TEST_BUILD ?= build/test-release
TSAN_BUILD ?= build/tsan
FUZZ_BUILD ?= build/fuzz
TEST_LOG ?= build/test.log
# The live-output tests, where two threads share the engine, also run under
# ThreadSanitizer.
TSAN_TARGETS ?= engine_output_tests engine_output_corpus_tests platform_audio_tests
TSAN_TESTS ?= LiveTest|LivePlay|LiveStress|PeriodicTimer|SdlAudio
DEMO_BUILD ?= build/release
export JOBS TEST_BUILD RELEASE_TEST_BUILD TSAN_BUILD FUZZ_BUILD TEST_LOG TSAN_TARGETS TSAN_TESTS

# The tests run without a sound card; `make demo` plays through the real one.
test: export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1
test: export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
test: export LSAN_OPTIONS ?= suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
test: export SDL_AUDIODRIVER ?= dummy

.PHONY: test demo deps

deps:
	@bash scripts/deps.sh

# Sanitizer build and tests, the same tests in a Release build, the live tests
# under ThreadSanitizer, a fuzz smoke run; a summary here, the rest in TEST_LOG.
test:
	@bash scripts/make-test.sh

# Every program, then the demo song (rendered to a file without a sound device).
demo:
	@bash scripts/make-demo.sh "$(DEMO_BUILD)" "$(JOBS)"
