# The two commands of the quick start. Both install what is missing first.
.PHONY: run test clean

run:
	@scripts/run.sh

test:
	@scripts/test.sh

clean:
	rm -rf build
