#!/usr/bin/python3
# The command lines an xscreensaver settings description (NAME.xml) can
# give its hack, one a line: each number's lowest, highest and default
# value, each option of each list, each boolean set and unset, and all the
# first ones together. The <command> line (--root) is left out: the lines
# are for runs off screen.
#   xscreensaver_options.py NAME.xml
import sys
import xml.etree.ElementTree as ElementTree

lines, first = [], []
for element in ElementTree.parse(sys.argv[1]).getroot().iter():
    if element.tag == "number":
        arg = element.get("arg")
        values = [element.get("low"), element.get("high"), element.get("default")]
        if arg is None or "%" not in arg or None in values:
            sys.exit("a number without arg, low, high or default: %s" % element.attrib)
        lines += [arg.replace("%", v) for v in values]
        first.append(lines[-1])
    elif element.tag == "select":
        sets = [o.get("arg-set") for o in element.findall("option") if o.get("arg-set")]
        if not sets:
            sys.exit("a list without options that set anything: %s" % element.attrib)
        lines += sets
        first.append(sets[0])
    elif element.tag == "boolean":
        for key in ("arg-set", "arg-unset"):
            if element.get(key):
                lines.append(element.get(key))
                first.append(element.get(key))
lines.append(" ".join(first))
print("\n".join(lines))
