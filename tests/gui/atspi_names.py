#!/usr/bin/python3
# What a screen reader finds of the desktop program over AT-SPI: the roles and
# names of the main window and its controls; the folder list's items, each with
# its level; a check, a file selected and "Определить" pressed through AT-SPI
# itself, announced by a notification that comes up, as Orca reads one; then
# the base listing, opened by pressing "База...". Prints both trees; exits 1 at
# the first role, name, description or announcement that is not as it must be.
# Run in a folder that holds zip.bin (a ZIP header, 8 bytes) and a Types.dat
# that names it.
#   atspi_names.py          (on the session bus and display the program is on)
import os
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP = "Kelvane"

# (role, name) the main window's tree must hold, and the listing's; each window
# first, with its own role (a frame, not a filler). The result line is named by
# its text, "Kelvane" at start.
MAIN = [("frame", "Kelvane"), ("tool bar", "Панель инструментов"), ("combo box", "Диск"),
        ("list", "Папки"), ("list", "Файлы"), ("label", "Kelvane"), ("push button", "Определить"),
        ("push button", "База...")]
RESULT = "080075003004 Архив ZIP"
LISTING = [("dialog", "База программы"), ("text", "Типы файлов"), ("push button", "OK")]


def take_events():
    # Events come in through GLib's main loop.
    while GLib.MainContext.default().iteration(False):
        pass


def wait_for(find, what, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        take_events()
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit(f"atspi_names: no {what} over AT-SPI after {timeout:.0f} s")


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == APP:
            return app
    return None


def window(app, role, name):
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and child.get_role_name() == role and child.get_name() == name:
            return child
    return None


def tree(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, node.get_role_name(), node.get_name(), node))
    # List items below the lists are the folders and files of the machine.
    if node.get_role_name() != "list":
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                tree(child, depth + 1, out)
    return out


def check(nodes, expected, title):
    print(title)
    for depth, role, name, _ in nodes:
        print(f"  {'  ' * depth}{role}: {name!r}")
    seen = {(role, name) for _, role, name, _ in nodes}
    missing = [pair for pair in expected if pair not in seen]
    if missing:
        sys.exit(f"atspi_names: {title}: not found: {missing}")


def node(nodes, role, name):
    return next(found for _, r, n, found in nodes if r == role and n == name)


def do(accessible, action):
    # The action's name as Qt gives it, not translated; AT-SPI's word for it is
    # marked deprecated, with nothing else in its place.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        index = next(i for i in range(accessible.get_n_actions())
                     if accessible.get_action_name(i).lower() == action)
    accessible.do_action(index)


def items(lst):
    return [lst.get_child_at_index(i) for i in range(lst.get_child_count())]


app = wait_for(application, f"application {APP!r}")
main = wait_for(lambda: window(app, "frame", "Kelvane"), "main window")
nodes = tree(main)
check(nodes, MAIN, "main window")

# The folder list: the path from the root down to the current folder, open, then
# its subfolder; each item with its level from the root's 1.
steps = ["/"] + [step for step in os.getcwd().split("/") if step]
folders = [(f.get_name(), f.get_description()) for f in items(node(nodes, "list", "Папки"))]
expected = [(step, f"уровень {level}, открыта") for level, step in enumerate(steps, 1)]
expected.append(("sub", f"уровень {len(steps) + 1}"))
print("folder list")
for name, description in folders:
    print(f"  {name!r}: {description!r}")
if folders != expected:
    sys.exit(f"atspi_names: folder list: {folders} where {expected} must be")

# The check, announced wherever the focus is: a notification named by the line
# comes up. Qt sends events only once a listener is known to it, so the check
# is pressed again while none has come.
shown = []
listener = Atspi.EventListener.new(lambda event: shown.append(
    (event.source.get_role_name(), event.source.get_name(), event.detail1)))
listener.register("object:state-changed:showing")
zip_item = next(item for item in items(node(nodes, "list", "Файлы")) if item.get_name() == "zip.bin")
do(zip_item, "toggle")
check_button = node(nodes, "push button", "Определить")
announced = False
for _ in range(5):
    do(check_button, "press")
    end = time.time() + 2
    while not announced and time.time() < end:
        take_events()
        announced = ("notification", RESULT, 1) in shown
        time.sleep(0.1)
    if announced:
        break
print(f"announced: {shown}")
if not announced:
    sys.exit(f"atspi_names: no notification {RESULT!r} came up after the check")
label = wait_for(lambda: next((found for _, role, name, found in tree(main)
                               if role == "label" and name == RESULT), None), "result line")
about = f"{os.getcwd()}/zip.bin, 8 байт"
if label.get_description() != about:
    sys.exit(f"atspi_names: result line described as {label.get_description()!r}, not {about!r}")

do(node(nodes, "push button", "База..."), "press")
listing = wait_for(lambda: window(app, "dialog", "База программы"), "base listing")
check(tree(listing), LISTING, "base listing")
print("atspi_names: every role and name as it must be")
