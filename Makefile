# The two entry points are `make run` and `make test`; both install what is missing first.
#
# PYTHON names the interpreter to build for. When it runs inside a virtual environment that
# environment is used as it is; otherwise the targets create and use a project-local one in
# .venv, so a system Python that refuses `pip install` (PEP 668, Debian's own python3) works.
PYTHON ?= python3
JOBS ?= 2
APT_PACKAGES := g++ cmake pkg-config libcctz-dev libicu-dev libtsl-ordered-map-dev robin-map-dev tzdata libgtest-dev \
  python3-dev python3-venv
FUZZ_APT_PACKAGES := clang libclang-rt-14-dev
PIP_PACKAGES := scikit-build-core pytest hypothesis mypy formulas 'dask[distributed]'
# `tabrix serve` and its tests: the web app's extra, its test client, and a headless browser.
APT_PACKAGES += chromium chromium-driver
PIP_PACKAGES += starlette uvicorn httpx2 selenium
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
ASAN_SITE := build/asan-site
FUZZ_SECONDS ?= 30
# 1 makes `make fuzz` reproducible (the same inputs on every machine); 0 draws a new seed.
FUZZ_SEED ?= 1

IN_VENV := $(shell $(PYTHON) -c 'import sys; print(int(sys.prefix != sys.base_prefix))' 2>/dev/null)
ifeq ($(IN_VENV),1)
  PY := $(PYTHON)
else
  PY := .venv/bin/python
endif
# Where pip puts console scripts (the `tabrix` command) for $(PY); read when a recipe runs.
SCRIPTS = $$($(PY) -c 'import sysconfig; print(sysconfig.get_path("scripts"))')

.PHONY: run test deps apt-deps fuzz-deps venv install cpp-test asan-test fuzz format bench docs-tables bench-venv

run: deps install
	$(SCRIPTS)/tabrix calc examples/budget.csv --name TAX_RATE=0.25

test: deps cpp-test install
	$(PY) -m pytest -q

deps: apt-deps venv
	@$(PY) -c "import scikit_build_core, pytest, hypothesis, mypy, formulas, starlette, uvicorn, httpx2, selenium, distributed" 2>/dev/null || \
	  $(PY) -m pip install -q $(PIP_PACKAGES)

# Installs the Debian packages of $(1) that are missing, with sudo unless root.
define apt_install
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing >/dev/null; \
	fi
endef

apt-deps:
	$(call apt_install,$(APT_PACKAGES))

fuzz-deps:
	$(call apt_install,$(FUZZ_APT_PACKAGES))

# A venv whose pip does not work (made before python3-venv was installed) is made again.
venv: apt-deps
ifneq ($(IN_VENV),1)
	@.venv/bin/python -m pip --version >/dev/null 2>&1 || $(PYTHON) -m venv --clear .venv
endif

install:
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -q --no-build-isolation .

cpp-test:
	cmake -S . -B build/cpp -DTABRIX_TESTS=ON -DTABRIX_PYTHON=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build/cpp -j$(JOBS)
	build/cpp/tabrix_tests --gtest_brief=1

# Writes the function tables of docs/formulas.md from the functions' declarations (the C++
# tests check that they agree).
docs-tables:
	cmake -S . -B build/cpp -DTABRIX_TESTS=ON -DTABRIX_PYTHON=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build/cpp -j$(JOBS)
	TABRIX_UPDATE_DOCS=1 build/cpp/tabrix_tests --gtest_brief=1 --gtest_filter='DocsTables.*'

# The Python suite again against an AddressSanitizer + UndefinedBehaviorSanitizer build.
# (--config-settings is spelled out: Debian 12's pip 23.0 has no -C.)
# --capture=sys leaves file descriptor 2 alone, so a sanitizer report reaches the log.
asan-test: deps
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -q --no-build-isolation --upgrade \
	  --target $(ASAN_SITE) --config-settings=build-dir=build/asan \
	  --config-settings=cmake.define.TABRIX_SANITIZE=ON \
	  --config-settings=cmake.build-type=RelWithDebInfo .
	PYTHONPATH=$(ASAN_SITE) LD_PRELOAD=$$(g++ -print-file-name=libasan.so) \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(PY) -m pytest -q -p no:cacheprovider --capture=sys -m "not typecheck"

# The libFuzzer targets of tests/fuzz (clang, ASan + UBSan), each run FUZZ_SECONDS from its
# seed corpus; any finding fails.
fuzz: deps fuzz-deps
	cmake -S . -B build/fuzz -DTABRIX_FUZZ=ON -DTABRIX_PYTHON=OFF -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
	cmake --build build/fuzz -j$(JOBS)
	FUZZ_SEED=$(FUZZ_SEED) tests/fuzz/run.sh $(FUZZ_SECONDS)

# Every benchmark table on a release build: recalculation, per-call cost, memory per cell and
# the standard pack's lookups. The peers (IronCalc, openpyxl) are never dependencies of tabrix:
# they live in a separate environment, made by `make bench-venv BENCH_VENV=dir`; with
# BENCH_VENV set, `make bench` installs tabrix there and runs the tables beside them.
BENCH_VENV ?=
BENCH_PY = $(if $(BENCH_VENV),$(BENCH_VENV)/bin/python,$(PY))
BENCH_FILES := bench/bench_recalc.py bench/bench_calls.py bench/bench_memory.py bench/bench_standard.py \
  bench/bench_what_if.py

bench: deps install
ifneq ($(BENCH_VENV),)
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(BENCH_PY) -m pip install -q --no-build-isolation .
endif
	@for f in $(BENCH_FILES); do echo "== $$f"; $(BENCH_PY) $$f || exit 1; echo; done

bench-venv:
	test -n "$(BENCH_VENV)" || { echo "set BENCH_VENV=dir"; exit 1; }
	$(PYTHON) -m venv $(BENCH_VENV)
	$(BENCH_VENV)/bin/python -m pip install -q ironcalc openpyxl scikit-build-core

format:
	clang-format -i src/*/*.h src/*/*.cpp tests/cpp/*.cpp tests/fuzz/*.h tests/fuzz/*.cpp
