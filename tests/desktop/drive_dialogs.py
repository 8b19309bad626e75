#!/usr/bin/python3
"""Reads and works a dialog of kaleido's through the accessibility bus
(AT-SPI), as assistive technology or a person would: controls are found
by their accessible id (the control id), sliders also by the label that
names them.

  drive_dialogs.py wait TITLE [SECONDS]     until a window of that title shows
  drive_dialogs.py read TITLE               every control as JSON (one object)
  drive_dialogs.py do TITLE STEP...         steps: select ID INDEX | value ID N |
                                            click ID | text ID TEXT
  drive_dialogs.py alert [SECONDS]          the text of a message box, then OK

Exit status 0 when it was done, 1 with the reason on standard error.
"""
import json
import sys
import time

import pyatspi


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None:
                yield window


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find_window(title, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        for window in windows():
            if window.name == title and showing(window):
                return window
        time.sleep(0.2)
    raise SystemExit("drive_dialogs: no window titled %r" % title)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def controls(window):
    found = {}
    for acc in walk(window):
        ident = acc.accessibleId or ""
        if ident.isdigit() or ident == "preview":
            found.setdefault(ident, acc)
    return found


def labelled_by(acc):
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def describe(acc):
    state = acc.getState()
    out = {
        "role": acc.getRoleName(),
        "name": acc.name,
        "showing": state.contains(pyatspi.STATE_SHOWING),
        "enabled": state.contains(pyatspi.STATE_SENSITIVE),
        "labelled_by": labelled_by(acc),
    }
    if acc.getRole() == pyatspi.ROLE_CHECK_BOX:
        out["checked"] = state.contains(pyatspi.STATE_CHECKED)
    try:
        value = acc.queryValue()
        out["value"] = value.currentValue
        out["range"] = [value.minimumValue, value.maximumValue]
    except NotImplementedError:
        pass
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
        items = []
        for child in walk(acc):
            if child.getRole() == pyatspi.ROLE_MENU_ITEM:
                items.append(child.name)
        out["items"] = items
    if acc.getRole() in (pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_LABEL):
        try:
            text = acc.queryText()
            out["text"] = text.getText(0, text.characterCount)
        except NotImplementedError:
            pass
    try:
        x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out["extents"] = [x, y, w, h]
    except NotImplementedError:
        pass
    return out


def step(found, words):
    verb, ident = words[0], words[1]
    if ident not in found:
        raise SystemExit("drive_dialogs: no control %s" % ident)
    acc = found[ident]
    if verb == "select":
        acc.querySelection().selectChild(int(words[2]))
    elif verb == "value":
        acc.queryValue().currentValue = float(words[2])
    elif verb == "click":
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("click") if "click" in names else 0)
    elif verb == "text":
        acc.queryEditableText().setTextContents(words[2])
    else:
        raise SystemExit("drive_dialogs: unknown step %s" % verb)
    time.sleep(0.15)


def alert(seconds):
    end = time.time() + seconds
    while time.time() < end:
        for window in windows():
            if window.getRole() == pyatspi.ROLE_ALERT and showing(window):
                texts = [acc.name for acc in walk(window) if acc.getRole() == pyatspi.ROLE_LABEL and acc.name]
                print(json.dumps({"title": window.name, "texts": texts}))
                for acc in walk(window):
                    if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                        acc.queryAction().doAction(0)
                        return
        time.sleep(0.2)
    raise SystemExit("drive_dialogs: no message box")


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    command = argv[1]
    if command == "alert":
        alert(float(argv[2]) if len(argv) > 2 else 20.0)
        return
    title = argv[2]
    if command == "wait":
        find_window(title, float(argv[3]) if len(argv) > 3 else 20.0)
        return
    window = find_window(title)
    found = controls(window)
    if command == "read":
        print(json.dumps({ident: describe(acc) for ident, acc in sorted(found.items())}, sort_keys=True))
    elif command == "do":
        for words in argv[3:]:
            step(found, words.split(" ", 2))
    else:
        raise SystemExit("drive_dialogs: unknown command %s" % command)


if __name__ == "__main__":
    main(sys.argv)
