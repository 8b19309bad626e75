# The commands of the quick start. Each installs what is missing first.
.PHONY: run test web clean

run:
	@scripts/run.sh

test:
	@scripts/test.sh

web:
	@scripts/web.sh

clean:
	rm -rf build
