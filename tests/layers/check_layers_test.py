#!/usr/bin/env python3
"""scripts/check_layers.py on small trees of its own, each with one include
planted, and on the real tree with its order and with one layer left out.

  check_layers_test.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SCRIPT = os.path.join(SOURCE or ".", "scripts", "check_layers.py")

ORDER = """# A tree

### Layout

Lowest first.

```
src/low/          the bottom
src/mid/          in between,
                  over two lines
plugins/common/   below the other plug-ins
plugins/          the plug-ins
app/              near the top
app/sub/          above the rest of app/
```

```
tests/            not a layer
```
"""

# The tree every case starts from: only includes that point down or sideways.
BASE = {
    "src/low/low.h": '#pragma once\n#include <vector>\n#include "low/other.h"\n',
    "src/low/other.h": "#pragma once\n",
    "src/mid/mid.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n#include "generated_by_the_build.h"\n',
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "plugins/common/skeleton.h": '#include "mid/mid.h"\n',
    "plugins/clip/clip.cpp": '#include "common/skeleton.h"\n#include "clip_local.h"\n',
    "plugins/clip/clip_local.h": "#pragma once\n",
    "app/main.cpp": '#include "local.h"\n#include "clip/clip_local.h"\n#include "mid/mid.h"\n',
    "app/local.h": "#pragma once\n",
    "app/sub/sub.h": '#include "../local.h"\n',  # down into app/
    "app/notes.txt": '#include "app/../tests/helper.h"\n',  # not a source file
    "tests/helper.h": '#include "app/local.h"\n',  # the tests may include anything
    "README.md": ORDER,
}

# name, files added or replaced, expected exit code, what the output must name
CASES = [
    ("the tree as it is", {}, 0, None),
    ("an include of a layer above", {"src/low/bad.h": '#include "mid/mid.h"\n'}, 1, "src/low/bad.h:1:"),
    ("a relative include into a layer above",
     {"src/low/bad.cpp": '// a comment\n#include "../mid/mid.h"\n'}, 1, "src/low/bad.cpp:2:"),
    ("an include as #  include, after the others",
     {"src/mid/late.h": '#include "low/low.h"\n  #  include "common/skeleton.h"\n'}, 1, "src/mid/late.h:2:"),
    ("the shared plug-in part including a plug-in",
     {"plugins/common/bad.h": '#include "clip/clip_local.h"\n'}, 1, "plugins/common/bad.h:1:"),
    ("a sub-folder listed after its folder", {"app/bad.h": '#include "sub/sub.h"\n'}, 1, "app/bad.h:1:"),
    ("a resource script including a layer above",
     {"src/mid/dialogs.rc": '#include <windows.h>\n#include "common/skeleton.h"\n'}, 1, "src/mid/dialogs.rc:2:"),
    ("code including a test helper", {"src/mid/bad.h": '#include "helper.h"\n#include "tests/helper.h"\n'}, 1,
     "outside the layers"),
    ("a folder missing from the order", {"src/renamed/x.h": '#include "low/low.h"\n'}, 1, "src/renamed/x.h:"),
    ("an order without its layout block", {"README.md": "# A tree\n\n### Layout\n\nnothing here\n"}, 1, "Layout"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class PlantedIncludes(unittest.TestCase):
    def test_cases(self):
        for name, files, code, named in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**BASE, **files})
                result = run("--root", root)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, code, output)
                if named:
                    self.assertIn(named, output)

    def test_the_order_may_come_from_another_file(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as other:
            # Here mid stands below low, so low's include of mid is allowed
            # and mid's of low is not.
            write_tree(root, {**BASE, "README.md": "no order here\n"})
            write_tree(other, {"order.md": ORDER.replace("src/low/ ", "src/tmp/ ")
                               .replace("src/mid/ ", "src/low/ ").replace("src/tmp/ ", "src/mid/ ")})
            result = run("--root", root, "--order", os.path.join(other, "order.md"))
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("src/mid/mid.h:2:", result.stdout)

    def test_cycles_are_listed(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**BASE, "src/low/bad.h": '#include "mid/mid.h"\n'})
            result = run("--cycles", "--root", root)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("src/low -> src/mid -> src/low", result.stdout)
            write_tree(root, {"src/low/bad.h": "\n"})
            self.assertIn("cycles: none", run("--cycles", "--root", root).stdout)


@unittest.skipUnless(SOURCE, "needs the source tree")
class RealTree(unittest.TestCase):
    def test_every_include_points_down(self):
        result = run("--root", SOURCE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_layer_left_out_of_the_order_fails(self):
        # The order is the README's and nothing else: without the line of
        # the pipeline its files belong nowhere, and includes of them fail.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        lines = [l for l in readme.split("\n") if not l.startswith("src/pipeline/ ")]
        self.assertNotEqual(len(lines), len(readme.split("\n")), "the README names src/pipeline/")
        with tempfile.TemporaryDirectory() as other:
            order = os.path.join(other, "README.md")
            with open(order, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            result = run("--root", SOURCE, "--order", order)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("src/pipeline/element.h: in none of the layers", result.stdout)
        self.assertIn("outside the layers", result.stdout)


if __name__ == "__main__":
    unittest.main()
