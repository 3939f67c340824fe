# The two commands of the README: `make run` and `make test`. Both set up what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps page native build run test test-native test-page test-e2e test-sessions bench clean

all: build

deps:
	@scripts/install-deps.sh

page: deps
	@npm run --silent build

native: page
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build: native

run: build
	scripts/run-desktop.sh $(BUILD)/kivo

test: build test-native test-page test-e2e test-sessions

test-native:
	scripts/with-services.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-page:
	npx vitest run

test-e2e:
	scripts/with-services.sh npx vitest run --config vitest.e2e.config.ts

# Two programs host and join: only inside a private network namespace.
test-sessions:
	e2e/sessions/run.sh

bench: build
	scripts/with-services.sh bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
