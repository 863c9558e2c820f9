#!/usr/bin/python3
# What a screen reader finds of the desktop program over AT-SPI: the roles and
# names of the main window and its controls, then of the base listing, opened
# by pressing "База..." through AT-SPI itself. Prints both trees; exits 1 at the
# first role or name that is not as it must be.
#   atspi_names.py          (on the session bus and display the program is on)
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "Kelvane"

# (role, name) the main window's tree must hold, and the listing's; each window
# first, with its own role (a frame, not a filler). The result line is named by
# its text, "Kelvane" at start.
MAIN = [("frame", "Kelvane"), ("combo box", "Диск"), ("list", "Папки"), ("list", "Файлы"),
        ("label", "Kelvane"), ("push button", "Определить"), ("push button", "База...")]
LISTING = [("dialog", "База программы"), ("text", "Типы файлов"), ("push button", "OK")]


def wait_for(find, what, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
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


app = wait_for(application, f"application {APP!r}")
main = wait_for(lambda: window(app, "frame", "Kelvane"), "main window")
nodes = tree(main)
check(nodes, MAIN, "main window")

button = next(node for _, role, name, node in nodes if role == "push button" and name == "База...")
# The action's name as Qt gives it, not translated; AT-SPI's word for it is
# marked deprecated, with nothing else in its place.
with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    press = next(i for i in range(button.get_n_actions()) if button.get_action_name(i).lower() == "press")
button.do_action(press)
listing = wait_for(lambda: window(app, "dialog", "База программы"), "base listing")
check(tree(listing), LISTING, "base listing")
print("atspi_names: every role and name as it must be")
