# The commands of the quick start. Each installs what is missing first.
# `make install` installs the saver on Linux (PREFIX, default /usr/local,
# and DESTDIR as usual).
.PHONY: run test web install clean
PREFIX ?= /usr/local

run:
	@scripts/run.sh

test:
	@scripts/test.sh

web:
	@scripts/web.sh

install:
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/install.sh

clean:
	rm -rf build
