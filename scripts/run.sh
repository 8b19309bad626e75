#!/usr/bin/env bash
# Runs the saver. The saver's scene is not assembled yet: for now this says
# what `make run` will do once it is.
set -euo pipefail
cat <<'TEXT'
Ricochet is not ready to run yet.

Once the saver is complete, `make run` will install what is missing, build
the module and its host, and run the saver for about ten seconds on a demo
clip played as a camera: the bouncing object falls, bounces off the screen
edges and the bottom of the camera window, and is pushed away by the moving
hand in the clip. On a machine without a desktop it uses an off-screen
display and writes PNG snapshots, and says where they are.

Today `make test` builds all three configurations and runs the tests.
TEXT
