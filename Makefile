# The two commands of the README: `make run` and `make test`. Both set up what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps page native build run dev test test-native test-page test-e2e test-sessions bench clean

all: build

deps:
	@scripts/install-deps.sh

# The page is built again only when one of its inputs is newer than its output; the embed step
# and the link then see that nothing changed either.
PAGE_OUTPUT := page-dist/index.html
PAGE_INPUTS := $(shell find page assets tools -type f -not -path 'assets/textures/*' 2>/dev/null) \
	package.json package-lock.json tsconfig.json vite.config.ts

page: deps $(PAGE_OUTPUT)

$(PAGE_OUTPUT): $(PAGE_INPUTS) | deps
	@npm run --silent build

native: page
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build: native

run: build
	scripts/run-desktop.sh $(BUILD)/kivo

# A development build that loads the page from Vite's server on loopback (edits show on reload).
DEV_BUILD ?= build-dev
DEV_PORT ?= 5173
dev: page
	@cmake -S . -B $(DEV_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_DEV_SERVER=ON \
		-DKIVO_DEV_SERVER_URL=http://127.0.0.1:$(DEV_PORT) >/dev/null
	@cmake --build $(DEV_BUILD) -j$(JOBS) --target kivo
	scripts/run-dev.sh $(DEV_BUILD) $(DEV_PORT)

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
